# Shared by the mingw-w64 toolchain files: the -posix compilers (std::thread needs that thread
# model), the target's own root for headers and libraries, and the C++ runtime, libgcc and
# winpthread linked statically so that the DLL and the programs need only Windows' own DLLs.
set(CMAKE_C_COMPILER ${VORLEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORLEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VORLEX_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VORLEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the target's .pc files (libgcrypt for the emulator), never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VORLEX_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
