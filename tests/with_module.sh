#!/usr/bin/env bash
# Runs a test program against the simulated module as a process of its own, reached
# through a link in a temporary folder that TALVERO_TEST_PORT names.
#   tests/with_module.sh SIMULATOR TEST [test arguments...]
set -euo pipefail
sim=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/talvero-module.XXXXXX")
"$sim" --link "$dir/ttyMODULE" --time-scale 0.05 --hang-up-on AT+UNPLUG --body-size 15 >"$dir/sim.out" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 100); do
    grep -q '^link ' "$dir/sim.out" && break
    sleep 0.05
done
grep -q '^link ' "$dir/sim.out" || { cat "$dir/sim.out" >&2; exit 1; }
TALVERO_TEST_PORT="$dir/ttyMODULE" "$@"
