#!/usr/bin/env bash
# Runs the Win32 serial backend's smoke program under Wine against a Linux pseudo-terminal
# pair mapped as COM5, with this script playing the device on the other end. Checks that
# bytes go both ways, that input buffered before the open is discarded, that close() from
# other threads ends a pending read and a stalled write, and that a hang-up is reported as
# a failed read.
#   .ci/wine-serial-test.sh [smoke.exe]   (default build-windows-qt/bin/talvero_win_smoke.exe)
# Build the program first with scripts/build-windows. Set KEEP_WINE_TEST=1 to keep the logs.
set -euo pipefail

exe=${1:-build-windows-qt/bin/talvero_win_smoke.exe}
if [[ ! -f $exe ]]; then
    echo "wine-serial-test: $exe not found; build it with scripts/build-windows" >&2
    exit 1
fi
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

missing=()
command -v wine >/dev/null 2>&1 || missing+=(wine wine64)
command -v socat >/dev/null 2>&1 || missing+=(socat)
if ((${#missing[@]})); then
    if [[ ! -r /etc/debian_version ]]; then
        echo "wine-serial-test: needs ${missing[*]}" >&2
        exit 1
    fi
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
        "${missing[@]}"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/talvero-wine.XXXXXX")
# A private prefix, so the test neither needs nor disturbs ~/.wine. No display is needed
# for a console program; the overrides stop Wine offering to install Mono and Gecko.
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

socat_pid=
responder_pid=
cleanup() {
    local rc=$?
    set +e
    # Ending the pty pair hangs up the terminals; nothing here should die of that.
    trap '' HUP
    [[ -n $responder_pid ]] && kill "$responder_pid" 2>/dev/null
    timeout 20 wineserver -k >/dev/null 2>&1
    [[ -n $socat_pid ]] && kill "$socat_pid" 2>/dev/null
    if [[ ${KEEP_WINE_TEST:-0} == 1 || $rc -ne 0 ]]; then
        echo "wine-serial-test: logs kept in $work" >&2
    else
        rm -rf "$work"
    fi
    exit "$rc"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then
        echo "  ok   $what"
    else
        echo "  FAIL $what"
        failures=$((failures + 1))
    fi
}

# Starts a fresh pty pair: $host_pty for the program (mapped as COM5), $dev_pty for us.
start_pty_pair() {
    local log=$1
    socat -d -d pty,raw,echo=0 pty,raw,echo=0 2>"$log" &
    socat_pid=$!
    for _ in $(seq 50); do
        if (($(grep -c 'PTY is' "$log") >= 2)); then
            break
        fi
        sleep 0.1
    done
    host_pty=$(grep -o 'PTY is /dev/pts/[0-9]*' "$log" | sed -n '1s/PTY is //p')
    dev_pty=$(grep -o 'PTY is /dev/pts/[0-9]*' "$log" | sed -n '2s/PTY is //p')
    if [[ -z $host_pty || -z $dev_pty ]]; then
        echo "wine-serial-test: socat made no pty pair:" >&2
        cat "$log" >&2
        exit 1
    fi
    ln -sfn "$host_pty" "$WINEPREFIX/dosdevices/com5"
}

echo "wine-serial-test: preparing a Wine prefix"
if ! timeout 90 wineboot -i >"$work/wineboot.log" 2>&1; then
    echo "wine-serial-test: wineboot failed:" >&2
    tail -20 "$work/wineboot.log" >&2
    exit 1
fi
wine --version

# --- 1: exchange, stale input, close from other threads ----------------------------------
echo "wine-serial-test: exchange and close"
start_pty_pair "$work/socat1.log"
# We hold the program's side open (never reading it): with nobody holding it, Linux drops
# what socat forwards, and the stale-input check below would prove nothing.
exec {hold_fd}<"$host_pty"
exec {dev_fd}<>"$dev_pty"
printf 'STALE-INPUT\r\n' >&"$dev_fd"
sleep 0.5

# Answer the first line, then fall silent and stop reading, so the program's big write
# fills the pty buffers and stays pending until close().
(
    IFS= read -r -t 60 line <&"$dev_fd" || exit 1
    printf '%s\n' "$line" >"$work/device-got1"
    printf 'OK WINE-SMOKE\r\n' >&"$dev_fd"
) &
responder_pid=$!

set +e
timeout 60 wine "$exe" COM5 115200 --line AT+WINE-SMOKE --expect "OK WINE-SMOKE" \
    --stall-write 4000000 --errors >"$work/smoke1.out" 2>"$work/wine1.err"
rc=$?
set -e
wait "$responder_pid" 2>/dev/null || true
responder_pid=
sed 's/^/    /' "$work/smoke1.out"

check "program passed its own checks (exit $rc)" test "$rc" -eq 0
check "device received the line" grep -q $'^AT+WINE-SMOKE\r$' "$work/device-got1"
check "program received the reply" grep -q '^read: .*"OK WINE-SMOKE\\r\\n"' "$work/smoke1.out"
check "input buffered before the open was discarded" \
    bash -c "! grep -q STALE-INPUT '$work/smoke1.out'"
check "close() ended the pending read" grep -q '^close-read: .* status=closed' "$work/smoke1.out"
check "close() ended the stalled write" grep -q '^close-write: .* status=closed' "$work/smoke1.out"
check "a read after close() ended at once as closed" grep -q '^after-close-read: status=closed' "$work/smoke1.out"
check "a write after close() ended as closed" grep -q '^after-close-write: status=closed' "$work/smoke1.out"

exec {hold_fd}<&- {dev_fd}>&-
timeout 20 wineserver -k >/dev/null 2>&1 || true
kill "$socat_pid" 2>/dev/null || true
wait "$socat_pid" 2>/dev/null || true
socat_pid=

# --- 2: hang-up while reading -----------------------------------------------------------
echo "wine-serial-test: hang-up"
start_pty_pair "$work/socat2.log"
exec {dev_fd}<>"$dev_pty"
# Once the line has arrived the program is reading; ending socat then hangs up its side.
(
    IFS= read -r -t 60 line <&"$dev_fd" || exit 1
    printf '%s\n' "$line" >"$work/device-got2"
    kill "$socat_pid"
) &
responder_pid=$!

set +e
timeout 60 wine "$exe" COM5 115200 --line AT+HANGUP --read-ms 8000 \
    >"$work/smoke2.out" 2>"$work/wine2.err"
rc=$?
set -e
wait "$responder_pid" 2>/dev/null || true
responder_pid=
sed 's/^/    /' "$work/smoke2.out"

check "device received the line before hanging up" grep -q $'^AT+HANGUP\r$' "$work/device-got2"
check "the hang-up was a failed read with a description" grep -q '^read-error: .' "$work/smoke2.out"
check "close() still returned promptly afterwards" grep -q '^close-read: ' "$work/smoke2.out"
check "ports refuse work after close()" grep -q '^after-close-read: status=closed' "$work/smoke2.out"
exec {dev_fd}>&-

if ((failures)); then
    echo "wine-serial-test: $failures check(s) failed" >&2
    exit 1
fi
echo "wine-serial-test: all checks passed"
