#!/usr/bin/env bash
# CuteCom (a general serial terminal) fed the chatty module's lines on a pseudo-terminal:
# prints "CUTECOM\t<% of one core>\t<ms a line>" for bench/run.sh, or why it could not.
# Runs on the display it is given (bench/run.sh starts it under Xvfb when there is none).
#   cutecom_chatty.sh BENCH_BINARY PRELOAD_LIBRARY SECONDS
set -euo pipefail
bin="$1"
preload="$2"
seconds="$3"
work="$(mktemp -d)"
feed_pid=""
cute_pid=""
cleanup() {
    [ -n "$cute_pid" ] && kill "$cute_pid" 2>/dev/null && wait "$cute_pid" 2>/dev/null
    [ -n "$feed_pid" ] && kill "$feed_pid" 2>/dev/null && wait "$feed_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Two seconds more than measured: CuteCom starts and opens the port first.
"$bin" feed --seconds $((seconds + 3)) >"$work/device" 2>/dev/null &
feed_pid=$!
for _ in $(seq 50); do [ -s "$work/device" ] && break; sleep 0.1; done
device="$(head -n 1 "$work/device")"
mkdir -p "$work/home/.config/CuteCom"
cat >"$work/home/.config/CuteCom/CuteCom5.conf" <<CONF
[sessions]
1\BaudRate=115200
1\DataBits=8
1\Device=$device
1\FlowControl=0
1\OpenMode=3
1\Parity=0
1\StopBits=1
1\autoReconnect=false
1\name=Default
1\showCtrlCharacters=false
1\showTimestamp=false
size=1
CONF
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LD_PRELOAD="$preload" cutecom >/dev/null 2>&1 &
cute_pid=$!
sleep 2
# Its Open button, where CuteCom 0.51 puts it in a window with no window manager.
xdotool mousemove 50 43 click 1
sleep 1
if ! ls -l "/proc/$cute_pid/fd" 2>/dev/null | grep -q "$device"; then
    echo "cutecom: CuteCom did not open $device"
    exit 0
fi
ticks() { awk '{ print $14 + $15 }' "/proc/$cute_pid/stat"; }
hz="$(getconf CLK_TCK)"
t0="$(ticks)"
start="$(date +%s.%N)"
sleep "$seconds"
t1="$(ticks)"
end="$(date +%s.%N)"
awk -v t0="$t0" -v t1="$t1" -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN {
    cpu = (t1 - t0) * 1000 / hz; wall = (e - s) * 1000
    printf "cutecom: a 40-character line every 50 ms for %.0f s: CuteCom used %.0f ms of CPU, %.2f %% of one core, %.2f ms a line\n", wall / 1000, cpu, 100 * cpu / wall, cpu / (wall / 50)
    printf "CUTECOM\t%.2f\t%.3f\n", 100 * cpu / wall, cpu / (wall / 50) }'
