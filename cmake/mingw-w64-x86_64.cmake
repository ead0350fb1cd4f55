# Cross build for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64):
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTALVERO_SERIAL_ONLY=ON ...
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

# Link the GCC runtime and winpthread statically, so an .exe runs on a bare Windows (or
# under Wine) without the MinGW DLLs copied beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
