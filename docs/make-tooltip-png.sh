#!/usr/bin/env bash
# Makes docs/tooltip.png: the real window on Xvfb (xcb platform) against the simulated module on
# a pseudo-terminal of its own (no /dev link), the pointer resting on a +CSQ line of the log
# until its tooltip shows (tests/tooltip_shot.cpp). Needs Xvfb (installed with the build's
# packages when run as root).
# Usage, from the repository's root: docs/make-tooltip-png.sh [BUILD_DIR]
# The picture's program is a test target, so BUILD_DIR must be a build with the tests: by
# default scripts/test's build/, configured here as scripts/test does when it is not there
# yet. scripts/run's build-release is made without the tests (BUILD_TESTING=OFF) and is
# refused, saying so.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/common.sh
need_packages "${BUILD_PACKAGES[@]}" xvfb
build=$(realpath -m "${1:-build}")
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "configuring $build with the tests, as scripts/test does"
    cmake -S "$ROOT_DIR" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVERO_WERROR=ON >/dev/null
elif grep -q '^BUILD_TESTING:BOOL=OFF' "$build/CMakeCache.txt"; then
    echo "$build is a build without the tests (BUILD_TESTING=OFF, as scripts/run's build-release is)," >&2
    echo "and the picture's program is one of them: run scripts/test, or name a build with the tests" >&2
    exit 1
fi
cmake --build "$build" -j"$JOBS" --target talvero_tooltip_shot

scratch=$(mktemp -d)
xvfb=
cleanup() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
DISPLAY=":$(head -n1 "$scratch/display")" QT_QPA_PLATFORM=xcb \
    "$build/tests/talvero_tooltip_shot" "$scratch/tooltip.png"
cp "$scratch/tooltip.png" docs/tooltip.png
echo "wrote docs/tooltip.png"
