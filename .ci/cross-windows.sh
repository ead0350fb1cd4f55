#!/usr/bin/env bash
# Cross-compiles the serial facility's Win32 backend and its smoke program with Debian's
# MinGW-w64, warnings fatal. Usage: .ci/cross-windows.sh [build-dir]   (default build-windows)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build-windows}
compiler=x86_64-w64-mingw32-g++-posix

if ! command -v "$compiler" >/dev/null 2>&1 || ! command -v ninja >/dev/null 2>&1; then
    if [[ ! -r /etc/debian_version ]]; then
        echo "cross-windows: $compiler or ninja is missing, and this is not Debian;" \
             "install MinGW-w64 (posix threads) and Ninja yourself" >&2
        exit 1
    fi
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
        g++-mingw-w64-x86-64 ninja-build cmake
fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVERO_SERIAL_ONLY=ON \
    -DTALVERO_WERROR=ON
cmake --build "$build" -j2

smoke="$build/link/win_smoke/talvero_win_smoke.exe"
if [[ ! -f $smoke ]]; then
    echo "cross-windows: $smoke was not built; link/CMakeLists.txt needs" \
         "'if(WIN32) add_subdirectory(win_smoke) endif()' before its TALVERO_SERIAL_ONLY return()" >&2
    exit 1
fi
echo "cross-windows: built $smoke"
