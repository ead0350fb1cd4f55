#!/usr/bin/env bash
# Makes docs/tooltip.png: the real window on Xvfb (xcb platform) against the simulated module on
# a pseudo-terminal of its own (no /dev link), the pointer resting on a +CSQ line of the log
# until its tooltip shows (tests/tooltip_shot.cpp). Needs Xvfb.
# Usage, from the repository's root: docs/make-tooltip-png.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=$(realpath "${1:-build}")
cmake --build "$build" --target talvero_tooltip_shot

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
