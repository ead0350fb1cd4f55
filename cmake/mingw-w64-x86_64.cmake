# Cross build for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64):
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# scripts/build-windows uses it for Qt and for the program alike.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVERO_MINGW_TRIPLE x86_64-w64-mingw32)

# The -posix variants: with GCC 12 the -win32 thread model has no std::thread, std::mutex
# or std::condition_variable, which the serial backend relies on.
set(CMAKE_CXX_COMPILER ${TALVERO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_C_COMPILER ${TALVERO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_RC_COMPILER ${TALVERO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVERO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Qt that scripts/build-windows cross-builds lives outside the MinGW root; an
# environment variable, since try_compile() projects re-read this file without the cache.
if(DEFINED ENV{TALVERO_WINDOWS_QT})
    list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{TALVERO_WINDOWS_QT}")
endif()
