# The Windows builds' tests under Wine, as CTest tests: every suite the build makes (x86: a smoke
# set), the COM-port checks against native emulators, the CLI, the DLL's exports and imports, and
# the round-trip bench. The Wine server and the COM emulators are fixtures, started before the
# first test that needs them and stopped after the last. scripts/test-windows runs them.
set(VORLEX_WINE_PREFIX ${CMAKE_SOURCE_DIR}/build/windows/prefix CACHE PATH "Wine prefix of the Windows tests")
set(VORLEX_NATIVE_SIM ${CMAKE_SOURCE_DIR}/build/windows/host/sim/vorlex-sim CACHE FILEPATH
    "native emulator behind the COM ports (the windows-host preset builds it)")
# The suites of the x86 smoke set; the x64 build runs every suite it builds.
set(VORLEX_X86_SUITES test_com_ports test_unload test_link test_card_monitor)

set(_wine_steps ${CMAKE_SOURCE_DIR}/scripts/windows)
set(_wine_logs ${CMAKE_BINARY_DIR}/wine-logs)
set(_wine_env WINEPREFIX=${VORLEX_WINE_PREFIX} VORLEX_WINE_RUN=${CMAKE_BINARY_DIR}/wine-run
    VORLEX_WINE=${CMAKE_CROSSCOMPILING_EMULATOR})

# vorlex_wine_test(<name> <fixtures> [--plain] <target> [args...]): <target>'s program under Wine.
function(vorlex_wine_test name fixtures)
  set(args ${ARGN})
  set(plain "")
  if(args MATCHES "^--plain;")
    set(plain --plain)
    list(POP_FRONT args)
  endif()
  list(POP_FRONT args target)
  add_test(NAME windows.${name} COMMAND ${_wine_steps}/run-suite ${plain} ${_wine_logs}/${name}.txt
           $<TARGET_FILE:${target}> ${args})
  set_tests_properties(windows.${name} PROPERTIES FIXTURES_REQUIRED "${fixtures}" ENVIRONMENT "${_wine_env}"
                       SKIP_RETURN_CODE 77 TIMEOUT 300)
  # One program at a time on the COM ports: two opening COM1 at once would take each other's answers.
  if("com_ports" IN_LIST fixtures)
    set_tests_properties(windows.${name} PROPERTIES RESOURCE_LOCK com_ports)
  endif()
endfunction()

# One GoogleTest suite, run whole (a Wine start per test case would cost a second each).
function(vorlex_wine_suite name)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT name IN_LIST VORLEX_X86_SUITES)
    return()
  endif()
  vorlex_wine_test(${name} wine_server ${name})
endfunction()

function(vorlex_windows_checks)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # What the x86 run needs, and no more: the win32 build preset builds this.
    add_custom_target(wine_smoke)
    add_dependencies(wine_smoke vorlex vorlex-cli ${VORLEX_X86_SUITES})
  endif()
  add_test(NAME windows.wine_server.start COMMAND ${_wine_steps}/wine-server start)
  add_test(NAME windows.wine_server.stop COMMAND ${_wine_steps}/wine-server stop)
  add_test(NAME windows.com_emulators.start COMMAND ${_wine_steps}/com-emulators start ${VORLEX_NATIVE_SIM})
  add_test(NAME windows.com_emulators.stop COMMAND ${_wine_steps}/com-emulators stop)
  set_tests_properties(windows.wine_server.start PROPERTIES FIXTURES_SETUP wine_server)
  set_tests_properties(windows.wine_server.stop PROPERTIES FIXTURES_CLEANUP wine_server)
  set_tests_properties(windows.com_emulators.start PROPERTIES FIXTURES_SETUP com_ports FIXTURES_REQUIRED wine_server)
  set_tests_properties(windows.com_emulators.stop PROPERTIES FIXTURES_CLEANUP com_ports)
  set_tests_properties(windows.wine_server.start windows.wine_server.stop windows.com_emulators.start
                       windows.com_emulators.stop PROPERTIES ENVIRONMENT "${_wine_env}" TIMEOUT 120)

  set(objdump ${VORLEX_MINGW_TRIPLE}-objdump)
  add_test(NAME windows.dll_exports COMMAND ${_wine_steps}/check-dll exports ${objdump} $<TARGET_FILE:vorlex>
           ${CMAKE_SOURCE_DIR}/include/vorlex.h)
  add_test(NAME windows.dll_imports COMMAND ${_wine_steps}/check-dll imports ${objdump} $<TARGET_FILE:vorlex>)

  # The serial path: COM1 a paced reader, COM2 a silent line, COM3 and COM5 more readers.
  vorlex_wine_suite(test_com_ports)
  set_tests_properties(windows.test_com_ports PROPERTIES FIXTURES_REQUIRED "wine_server;com_ports"
                       RESOURCE_LOCK com_ports)
  vorlex_wine_test(cli_info "wine_server;com_ports" --plain vorlex-cli info --com 1)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    # Alone, so that no other program under Wine shares its machine.
    vorlex_wine_test(bench_round_trip "wine_server;com_ports" --plain bench_round_trip)
    set_tests_properties(windows.bench_round_trip PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
