# Cross build for Windows (i686) with Debian's mingw-w64, thread model posix (std::thread):
#   cmake -S . -B build/win-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VORLEX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Wine's 32-bit loader (wine32:i386, from Debian's i386 architecture).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
