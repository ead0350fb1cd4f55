#!/usr/bin/env bash
# Runs the Windows build (scripts/build-windows) under Wine against the Linux simulated
# module, reached through a Wine COM port mapped to the module's pseudo-terminal:
#   1. the text tests (text_utf8, console_log_format, link_text, procedures_text) and
#      app_window_test.exe (offscreen);
#   2. e2e_port_test.exe on COM7: the port is listed, connect, a manual command, the
#      bring-up, the HTTP sequence, the cable pulled and a reconnect;
#   3. talvero.exe itself on the windows platform on Xvfb: the window with its title,
#      connected to COM7 and through a bring-up by keyboard as an operator would; with
#      --screenshot FILE, a picture of it.
#   .ci/wine-program-test.sh [--screenshot FILE]   (build dir: BUILD_DIR, default build-windows-qt)
# Set KEEP_WINE_TEST=1 to keep the logs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/common.sh"
bin="${BUILD_DIR:-$root/build-windows-qt}/bin"
screenshot=
[ "${1:-}" = "--screenshot" ] && screenshot=$(realpath -m "$2")
text_tests=(text_utf8_test text_log_queue_test text_answers_test console_log_format_test link_text_test procedures_text_test)
for exe in talvero.exe "${text_tests[@]/%/.exe}" app_window_test.exe e2e_port_test.exe; do
    [ -f "$bin/$exe" ] || { echo "wine-program-test: $bin/$exe missing; run scripts/build-windows" >&2; exit 1; }
done
need_packages wine wine64 xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core

# The Linux side: the simulated module, built natively (the test build's, or scripts/run's).
sim=
for candidate in "$root/build/tools/talvero-modem-sim" "$root/build-release/tools/talvero-modem-sim"; do
    [ -x "$candidate" ] && { sim=$candidate; break; }
done
[ -n "$sim" ] || { echo "wine-program-test: build the simulated module first (scripts/test)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/talvero-wine.XXXXXX")
# A private prefix, so the test neither needs nor disturbs ~/.wine; the overrides stop Wine
# offering to install Mono and Gecko. Wine drops Unix variables that begin with QT_: the
# WINE prefix passes them on.
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
unset DISPLAY WAYLAND_DISPLAY

sim_pid=
xvfb_pid=
cleanup() {
    local rc=$?
    set +e
    trap '' HUP
    timeout 20 wineserver -k >/dev/null 2>&1
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    if [ "${KEEP_WINE_TEST:-0}" = 1 ] || [ "$rc" -ne 0 ]; then
        echo "wine-program-test: logs kept in $work" >&2
    else
        rm -rf "$work"
    fi
    exit "$rc"
}
trap cleanup EXIT

failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "  ok   $what"; else echo "  FAIL $what"; failures=$((failures + 1)); fi
}
# Runs a Windows program; its output goes to $work/NAME.out. Wine's own noise (a wineserver
# handle dump when a process ends with threads still waiting) is left out of the shown log.
run_exe() {
    local name=$1
    shift
    local rc=0
    timeout 600 wine "$@" >"$work/$name.out" 2>&1 || rc=$?
    grep -E '^\[ *(FAILED|PASSED|SKIPPED) *\]|Failure|Expected|Which is|the open failure' \
        "$work/$name.out" | sed 's/^/    /' || true
    return "$rc"
}

"$sim" --link "$work/ttySIM" --time-scale 0.05 --hang-up-on AT+UNPLUG --body-size 15 --log "$work/wire.log" \
    >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^link ' "$work/sim.out" && break; sleep 0.05; done
check "the simulated module is up" grep -q '^link ' "$work/sim.out"

echo "wine-program-test: preparing a Wine prefix"
timeout 120 wineboot -i >"$work/wineboot.log" 2>&1 || { tail -20 "$work/wineboot.log" >&2; exit 1; }
# Wine's own way of mapping a port: its mount manager makes COM7 from this at start-up and
# enters it in the registry's SERIALCOMM map, where Windows programs find their ports.
wine reg add 'HKLM\Software\Wine\Ports' /v COM7 /t REG_SZ /d "$work/ttySIM" /f >/dev/null 2>&1
timeout 20 wineserver -k >/dev/null 2>&1 || true
wine --version

cd "$bin"
echo "wine-program-test: the text tests, app_window_test.exe (offscreen)"
for t in "${text_tests[@]}"; do
    check "$t.exe passed" run_exe "$t" "$t.exe"
done
check "app_window_test.exe passed" run_exe app_window_test app_window_test.exe

echo "wine-program-test: e2e_port_test.exe on COM7"
export TALVERO_TEST_PORT=COM7
check "e2e_port_test.exe passed" run_exe e2e_port_test e2e_port_test.exe
check "it ran every session" grep -q '^\[  PASSED  \] 5 tests' "$work/e2e_port_test.out"

echo "wine-program-test: talvero.exe on the windows platform"
# Wine's desktop process keeps the display it was started with (none, so far).
timeout 20 wineserver -k >/dev/null 2>&1 || true
Xvfb :87 -screen 0 1024x700x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=:87
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
wine talvero.exe >"$work/talvero.out" 2>&1 &
program_pid=$!
# The X window of the one whose title is exactly $1, waiting up to $2 tenths of a second.
find_window() {
    local id=
    for _ in $(seq "$2"); do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && break
        sleep 0.1
    done
    echo "$id"
}
window=$(find_window "SIM7070G Talvero GUI by Ombrelle" 300)
check "the window came up with its title" test -n "$window"
if [ -n "$window" ]; then
    sleep 2
    # As an operator would, by the keyboard alone, so that neither fonts nor pixel positions
    # matter: the port list has the focus, and the keyboard chooses in it (Wine draws a
    # combo box's drop-down black): COM7 comes last, 115200 is the fifth rate. Tab follows
    # the sidebar's order; Space presses the button that has the focus. Connect disables
    # itself, which hands the focus on to the next control, Disconnect; Connect GSM follows.
    key() { xdotool key --window "$window" --delay 150 "$@"; sleep 0.3; }
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    key End Tab Down Down Down Down
    key Tab Tab space   # Refresh Ports, then Connect
    sleep 1
    key Tab space       # Connect GSM
    # The APN prompt comes once the signal is read.
    prompt=$(find_window APN 100)
    check "the bring-up asked for the APN" test -n "$prompt"
    if [ -n "$prompt" ]; then
        xdotool windowactivate --sync "$prompt" 2>/dev/null || true
        xdotool type --window "$prompt" --delay 50 wine.apn
        xdotool key --window "$prompt" Return
    fi
    sleep 3
    if [ -n "$screenshot" ]; then
        import -window "$window" "$screenshot"
        echo "  screenshot: $screenshot"
    fi
    # The window manager's close request, as Wine turns it into WM_CLOSE.
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    xdotool key --window "$window" alt+F4
    for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    check "closing the window ended the program" bash -c "! kill -0 $program_pid 2>/dev/null"
fi
kill "$program_pid" 2>/dev/null || true
# The module writes down what it received when it stops.
kill -TERM "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=
if [ -n "$window" ]; then
    check "the module got the program's APN command" \
        grep -q 'AT+CGDCONT=1,\\"IP\\",\\"wine.apn\\"' "$work/wire.log"
fi

if ((failures)); then
    echo "wine-program-test: $failures check(s) failed" >&2
    exit 1
fi
echo "wine-program-test: all checks passed"
