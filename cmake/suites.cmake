# vorlex_register_suite(<target> [gtest_discover_tests options...]): a GoogleTest suite for CTest.
# On the build's own platform its test cases are discovered one by one; in a Windows build the
# suite runs whole under Wine (cmake/windows_tests.cmake). Every suite registered so runs in both.
include(GoogleTest)

function(vorlex_register_suite target)
  if(VORLEX_PLATFORM STREQUAL "win32")
    vorlex_wine_suite(${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
  endif()
endfunction()
