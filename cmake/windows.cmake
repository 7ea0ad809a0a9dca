# Windows builds, cross-built with mingw-w64 (cmake/toolchains/*.cmake) and tested under Wine.
# Picks the platform backend of the library, the emulator and the test support, and gives the DLL
# exactly the exports of include/vorlex.h, the C++ runtime linked in, and a version resource.
if(NOT WIN32)
  set(VORLEX_PLATFORM posix)
  return()
endif()
set(VORLEX_PLATFORM win32)
enable_language(RC)
# The DLL beside the programs that load it, as Windows looks for it there.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "The Windows build is made with mingw-w64's GCC (cmake/toolchains)")
endif()

# Google Benchmark has no Windows build here; the emulator's card crypto comes from libgcrypt.
set(VORLEX_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")
set(VORLEX_SIM_CRYPTO gcrypt CACHE STRING "crypto library of the emulator's DESFire card: openssl or gcrypt")
# Windows 7 and later: inet_pton, GetTickCount64-era APIs, BCryptGenRandom.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

# Debian has no OpenSSL for mingw. Suites that drive the emulator's pseudo-terminals or OpenSSL
# directly, and those over the in-memory platform of the fuzzers, run on the POSIX host only.
set(VORLEX_NO_OPENSSL ON)
set(VORLEX_SUITES_NOT_BUILT test_sim_core test_des test_desfire_ev1_card test_aes test_cmac test_triple_des test_diversify
  test_hostile_reader test_fake_platform test_desfire_ev2 test_ntag424_tag
  test_desfire_ev3_card)
# The suites run under Wine as CTest tests of their own (cmake/windows_tests.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/windows_tests.cmake)

# GoogleTest for the target, built from Debian's sources (before the warning flags: it is not ours).
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Package configs that point find_package at those targets and at the header-only JSON library,
# whose headers are linked in alone (the host's /usr/include must not enter a Windows build).
set(_pkgs ${CMAKE_BINARY_DIR}/windows-packages)
file(MAKE_DIRECTORY ${_pkgs}/include)
file(CREATE_LINK /usr/include/nlohmann ${_pkgs}/include/nlohmann SYMBOLIC)
file(WRITE ${_pkgs}/GTestConfig.cmake "# GoogleTest built in this tree\n")
file(WRITE ${_pkgs}/nlohmann_jsonConfig.cmake
     "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
     "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
     "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_pkgs}/include)\n"
     "endif()\n")
file(WRITE ${_pkgs}/nlohmann_jsonConfigVersion.cmake "set(PACKAGE_VERSION 3.11)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
set(GTest_DIR ${_pkgs} CACHE PATH "" FORCE)
set(nlohmann_json_DIR ${_pkgs} CACHE PATH "" FORCE)

# The rest applies to the targets once the whole tree is read.
function(vorlex_windows_targets)
  # The .def from the header's exports: plain names for the C functions (no @N on 32-bit, where
  # --kill-at strips the stdcall decoration), the C++ items under their decorated symbols.
  set(def ${CMAKE_BINARY_DIR}/vorlex.def)
  set(stdcall "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(stdcall --stdcall)
  endif()
  add_custom_command(OUTPUT ${def}
    COMMAND Python3::Interpreter ${VORLEX_BINDGEN} ${CMAKE_SOURCE_DIR}/include/vorlex.h --def ${def} ${stdcall}
    DEPENDS ${VORLEX_BINDGEN_DEPENDS} VERBATIM)
  add_custom_target(vorlex_def DEPENDS ${def})
  add_dependencies(vorlex vorlex_def)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/vorlex.rc.in ${CMAKE_BINARY_DIR}/vorlex.rc @ONLY)
  target_sources(vorlex PRIVATE ${CMAKE_BINARY_DIR}/vorlex.rc)
  set_target_properties(vorlex PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a" LINK_DEPENDS ${def})
  # Only what the .def names leaves the DLL: nothing from the runtime libraries linked in.
  target_link_options(vorlex PRIVATE ${def} -Wl,--exclude-all-symbols -Wl,--kill-at -Wl,--enable-stdcall-fixup)
  if(stdcall)
    # ld's import library would carry the stripped names; callers compiled with the header refer to
    # the decorated ones (__imp__OpenComPort@12). dlltool -k maps those to the plain exports.
    find_program(VORLEX_DLLTOOL NAMES ${CMAKE_DLLTOOL} ${VORLEX_MINGW_TRIPLE}-dlltool REQUIRED)
    add_custom_command(TARGET vorlex POST_BUILD
      COMMAND ${VORLEX_DLLTOOL} -d ${def} -D vorlex.dll -l $<TARGET_LINKER_FILE:vorlex> -k VERBATIM)
  endif()
  target_link_libraries(vorlex PRIVATE ws2_32 bcrypt)
  target_link_libraries(vorlex_static PUBLIC ws2_32 bcrypt)
  # The emulator's sockets and random bytes; its libgcrypt comes as DLLs, put beside the programs that load them.
  target_link_libraries(vorlexsim PUBLIC ws2_32 bcrypt)
  target_link_options(vorlex_test_support INTERFACE -Wl,--undefined=vorlex_test_unbuffered_stdout)
  # The serial path against COM ports that scripts/test-windows maps to native emulators.
  add_executable(test_com_ports ${CMAKE_SOURCE_DIR}/tests/windows/test_com_ports.cpp)
  target_link_libraries(test_com_ports PRIVATE vorlex_test_support GTest::gtest_main)
  # Round trips under Wine: serial against the paced native emulator, TCP against a bare client.
  add_executable(bench_round_trip ${CMAKE_SOURCE_DIR}/bench/windows/bench_round_trip.cpp)
  target_link_libraries(bench_round_trip PRIVATE vorlex_test_support)
  foreach(dll libgcrypt-20.dll libgpg-error-0.dll)
    file(COPY ${CMAKE_FIND_ROOT_PATH}/bin/${dll} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endforeach()
  target_compile_definitions(vorlex_static INTERFACE VORLEX_STATIC)
  vorlex_windows_checks()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vorlex_windows_targets)
