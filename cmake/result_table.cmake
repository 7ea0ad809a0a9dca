# cmake -DHEADER=vorlex.h -DOUT=results.md -P result_table.cmake: the page listing the result codes
# of the header's VORLEX_RESULT_CODES list.
file(STRINGS ${HEADER} entries REGEX "^  X\\(RESULT_")
set(page "Result codes {#results_page}\n============\n\nThe library's own results (VORLEX_RESULT_CODES). Any other value is the reader's status byte passed through; GetResultText names both.\n\n| name | value | meaning |\n|---|---|---|\n")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "X\\((RESULT_[A-Z_]+), (0x[0-9A-Fa-f]+), \"([^\"]*)\"\\)" _ "${entry}")
  string(APPEND page "| ${CMAKE_MATCH_1} | ${CMAKE_MATCH_2} | ${CMAKE_MATCH_3} |\n")
endforeach()
file(WRITE ${OUT} "${page}")
