#!/usr/bin/env bash
# Makes docs/window.png: the real window on Xvfb (xcb platform, the program's own timings)
# against the simulated module's default behaviour, after one Send HTTP ATs.
# Usage, as root: docs/make-window-png.sh [BUILD_DIR]
# Without BUILD_DIR it builds and uses scripts/run's Release build, build-release. It
# installs what it needs beside the build's packages: xvfb, xdotool and imagemagick. It runs
# in a private mount namespace with /dev overlaid, so the /dev/ttyTALVERO0 it publishes is
# its own and no other session's.
set -euo pipefail
[ $# -eq 0 ] || set -- "$(realpath "$1")"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=$PWD/docs/window.png

if [ -z "${TALVERO_SHOT_SCRATCH:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "run as root (for the private /dev)" >&2; exit 1; }
    source scripts/common.sh
    need_packages "${BUILD_PACKAGES[@]}" xvfb xdotool imagemagick
    if [ $# -eq 0 ]; then
        configure_and_build "$ROOT_DIR/build-release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
            -DTALVERO_BENCH=OFF
        set -- "$ROOT_DIR/build-release"
    fi
    for f in app/talvero tools/talvero-modem-sim; do
        [ -x "$1/$f" ] || { echo "no $1/$f: build it first (scripts/run builds build-release)" >&2; exit 1; }
    done
    scratch=$(mktemp -d)
    rc=0
    TALVERO_SHOT_SCRATCH=$scratch unshare --mount --propagation private "$PWD/docs/make-window-png.sh" "$@" || rc=$?
    # Removed only out here: inside, $scratch/dev is the real /dev.
    rm -rf --one-file-system "$scratch"
    exit "$rc"
fi

scratch=$TALVERO_SHOT_SCRATCH
build=$1
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# /dev as an overlay: the same devices, and a link of our own that nobody else sees.
mkdir "$scratch/dev" "$scratch/rw"
mount --rbind /dev "$scratch/dev"
mount -t tmpfs tmpfs "$scratch/rw"
mkdir "$scratch/rw/up" "$scratch/rw/work"
mount -t overlay overlay -o "lowerdir=$scratch/dev,upperdir=$scratch/rw/up,workdir=$scratch/rw/work" /dev
mount --bind "$scratch/dev/pts" /dev/pts
mount --bind "$scratch/dev/shm" /dev/shm
# Real serial ports vanish from this view, so a wrong click cannot send a command to one.
find /dev -maxdepth 1 -name 'tty[A-Z]*' -delete

"$build/tools/talvero-modem-sim" --log "$scratch/wire.log" > "$scratch/sim.out" &
pids+=($!)
for _ in $(seq 100); do grep -q '^link ' "$scratch/sim.out" && break; sleep 0.1; done
grep -q '^link /dev/ttyTALVERO0' "$scratch/sim.out" || { cat "$scratch/sim.out"; exit 1; }

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
DISPLAY=":$(head -n1 "$scratch/display")"
export DISPLAY

QT_QPA_PLATFORM=xcb "$build/app/talvero" &
pids+=($!)
win=$(timeout 20 xdotool search --sync --onlyvisible --name 'Talvero GUI' | head -n1)
sleep 1

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.5; }
answer_prompt() {  # types into the dialog that has just opened, then presses Enter
    local d
    d=$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -n1) ||
        { echo "no '$1' prompt: did Connect fail?" >&2; exit 1; }
    xdotool windowfocus --sync "$d"
    xdotool type --delay 30 "$2"
    xdotool key Return
    sleep 0.5
}

# The port list names real ports first (from sysfs, even when gone from this /dev) and
# the virtual one last.
click 76 32                       # Serial Port: opens the list
xdotool key End Return
sleep 0.5
click 76 138                      # Connect: /dev/ttyTALVERO0 at the default 9600
click 76 257                      # Send HTTP ATs
answer_prompt 'HTTP URL' 'http://example.com'
answer_prompt 'APN' 'internet'
sleep 20                          # the sequence at its real pace, result line included
import -window "$win" "$scratch/window.png"

# Keep the picture only if the module saw the sequence read the body.
kill -TERM "${pids[0]}"
wait "${pids[0]}" || true
# Two reads: the first refused before the result, the second sized to it.
reads=$(grep -c $'\tline\t.*"AT+SHREAD=0,[0-9]*"' "$scratch/wire.log" || true)
full=$(grep -c $'\tline\t.*"AT+SHREAD=0,2048"' "$scratch/wire.log" || true)
if [ "$reads" -ne 2 ] || [ "$full" -ne 1 ] || ! grep -q '"AT+SHDISC"' "$scratch/wire.log"; then
    echo "the module did not see the sequence through (reads: $reads); it received:" >&2
    cat "$scratch/wire.log" >&2
    trap - EXIT; cleanup; exit 1
fi
cp "$scratch/window.png" "$out"
echo "wrote $out"
