# `docs`: the HTML reference of include/vorlex.h in <build>/docs/html, failing on any Doxygen warning
# (an undocumented export or argument among them). The page of results and statuses is made from the
# header's lists (cmake/bindgen), so that it cannot drift from them.
# Only in a build of vorlex itself: a project that adds it as a subdirectory may have a `docs` of its own.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()
set(VORLEX_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${VORLEX_DOCS_DIR}/Doxyfile @ONLY)
add_custom_command(OUTPUT ${VORLEX_DOCS_DIR}/html/index.html
  COMMAND Python3::Interpreter ${VORLEX_BINDGEN} ${PROJECT_SOURCE_DIR}/include/vorlex.h
          --results-page ${VORLEX_DOCS_DIR}/results.md
  COMMAND ${DOXYGEN_EXECUTABLE} ${VORLEX_DOCS_DIR}/Doxyfile
  DEPENDS ${VORLEX_BINDGEN_DEPENDS} ${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_SOURCE_DIR}/docs/mainpage.md
  WORKING_DIRECTORY ${VORLEX_DOCS_DIR}
  COMMENT "HTML reference of vorlex.h" VERBATIM)
add_custom_target(docs DEPENDS ${VORLEX_DOCS_DIR}/html/index.html)

# Installed with the library when it has been built (cmake --build ... --target docs first).
include(GNUInstallDirs)
install(DIRECTORY ${VORLEX_DOCS_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html OPTIONAL)
