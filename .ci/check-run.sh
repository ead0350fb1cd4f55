#!/usr/bin/env bash
# Runs the README's run command (scripts/run) as an operator would, headless: its own
# Release build, the simulated module on /dev/ttyTALVERO0, then the program. A probe loaded
# into the program alone checks that the window is up with the virtual port listed,
# connects, disconnects and connects again, and closes the window. Afterwards the program
# must have exited 0 and the module's link must be gone. Three starts:
#   - on Qt's offscreen platform;
#   - with no display at all, as on a headless machine: scripts/run starts a virtual one;
#   - with --no-sim, the program alone, which must exit 0 after a normal close too.
#   .ci/check-run.sh PROBE.so          (PROBE.so: tests/libtalvero_run_probe.so of a test build)
# Run it as the user to check: as root, and by .ci/unprivileged.sh as an ordinary user.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
probe=$(realpath "$1")
port=/dev/ttyTALVERO0
out=$(mktemp)
trap 'rm -f "$out"' EXIT

if [ -e "$port" ]; then
    echo "check-run: $port already exists; another simulated module is running" >&2
    exit 1
fi

failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "  ok   $what"; else echo "  FAIL $what"; failures=$((failures + 1)); fi
}

# run_case WHAT PLATFORM [scripts/run arguments]: PLATFORM is offscreen, or none (no
# display and no QT_QPA_PLATFORM).
run_case() {
    local what=$1 platform=$2
    shift 2
    local env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TALVERO_PROGRAM_PRELOAD="$probe")
    [ "$platform" = offscreen ] && env+=(QT_QPA_PLATFORM=offscreen)
    local sim=1
    [ "${1:-}" = --no-sim ] && sim=0
    ((sim)) && env+=(TALVERO_PROBE_PORT="$port" TALVERO_PROBE_CONNECT=1)
    echo "check-run: scripts/run${*:+ $*} as $(id -un), $what"
    local rc=0
    "${env[@]}" timeout 900 "$root/scripts/run" "$@" >"$out" 2>&1 || rc=$?
    grep -vE 'propagateSizeHints|XDG_RUNTIME_DIR' "$out" | sed 's/^/    /'
    check "scripts/run exited 0 (exit $rc)" test "$rc" -eq 0
    check "the window came up" grep -q '^talvero-probe: window "SIM7070G Talvero GUI by Ombrelle" is up' "$out"
    if [ "$platform" = offscreen ]; then
        check "on the offscreen platform" grep -q '^talvero-probe: platform offscreen$' "$out"
    else
        check "on a virtual display it started" grep -q '^talvero-probe: platform xcb$' "$out"
        check "it said so" grep -q '^No display found: the program runs on the virtual display :' "$out"
    fi
    if ((sim)); then
        check "$port was listed" grep -q "^talvero-probe: ports: .*$port" "$out"
        check "connected, disconnected and connected again" grep -q '^talvero-probe: "Connected to .*" again' "$out"
        check "the simulated module said what to pick" \
            grep -qF "talvero-modem-sim: in the window, pick $port under Serial Port" "$out"
    fi
    check "the probe saw no failure" bash -c "! grep -q '^talvero-probe: FAIL' '$out'"
    check "the simulated module removed its link" test ! -e "$port"
}

run_case "headless on Qt's offscreen platform" offscreen
run_case "with no display at all" none
run_case "the program alone" offscreen --no-sim

if ((failures)); then
    echo "check-run: $failures check(s) failed" >&2
    exit 1
fi
echo "check-run: all checks passed"
