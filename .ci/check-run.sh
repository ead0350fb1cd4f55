#!/usr/bin/env bash
# Runs the README's run command (scripts/run) as an operator would, headless: its own
# Release build, the simulated module on /dev/ttyTALVERO0, then the program. A probe loaded
# into the program alone checks that the window is up with the virtual port listed,
# connects, disconnects and connects again, and closes the window. Afterwards the program
# must have exited 0 and the module's link must be gone.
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

echo "check-run: scripts/run as $(id -un), headless"
set +e
QT_QPA_PLATFORM=offscreen TALVERO_PROGRAM_PRELOAD="$probe" \
    TALVERO_PROBE_PORT="$port" TALVERO_PROBE_CONNECT=1 \
    timeout 900 "$root/scripts/run" >"$out" 2>&1
rc=$?
set -e
grep -vE 'propagateSizeHints|XDG_RUNTIME_DIR' "$out" | sed 's/^/    /'

failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "  ok   $what"; else echo "  FAIL $what"; failures=$((failures + 1)); fi
}
check "scripts/run exited 0 (exit $rc)" test "$rc" -eq 0
check "the window came up" grep -q '^talvero-probe: window "SIM7070G Talvero GUI by Ombrelle" is up' "$out"
check "$port was listed" grep -q "^talvero-probe: ports: .*$port" "$out"
check "connected, disconnected and connected again" grep -q '^talvero-probe: "Connected to .*" again' "$out"
check "the probe saw no failure" bash -c "! grep -q '^talvero-probe: FAIL' '$out'"
check "the simulated module removed its link" test ! -e "$port"
if ((failures)); then
    echo "check-run: $failures check(s) failed" >&2
    exit 1
fi
echo "check-run: all checks passed"
