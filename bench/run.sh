#!/usr/bin/env bash
# Builds the benchmarks in Release (in build-bench) and runs each in its own process, with
# the simulated module on a pseudo-terminal and the window on Qt's offscreen platform, then
# prints one table. The figures are compared with their targets (PASS / FAIL) but never
# fail the run: the script exits 0 once the benchmarks have run.
#   bench/run.sh            all of them, at their full sizes
#   bench/run.sh --quick    smaller runs, for trying the script out
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

quick=0
[ "${1:-}" = "--quick" ] && quick=1

need_packages "${BUILD_PACKAGES[@]}"
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build-bench}"
configure_and_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTALVERO_BENCH=ON
bin="$BUILD_DIR/bench/talvero_bench"

if [ "$quick" -eq 1 ]; then
    runs=(
        "reaction --runs 3"
        "round-trip --sends 10"
        "drain --lines 100000 --drains 5"
        "throughput --mb 10"
        "port-list --runs 5"
    )
else
    runs=("reaction" "round-trip" "drain" "throughput" "port-list")
fi

export QT_QPA_PLATFORM=offscreen
rows="$(mktemp)"
trap 'rm -f "$rows"' EXIT
for run in "${runs[@]}"; do
    echo "== talvero_bench $run"
    out="$(mktemp)"
    # Qt's notes about the offscreen platform are noise here.
    # shellcheck disable=SC2086
    if "$bin" $run >"$out" 2> >(grep -vE 'propagateSizeHints|XDG_RUNTIME_DIR' >&2); then :; else
        printf 'ROW\t%s\tdid not finish (exit %d)\t-\tFAIL\n' "${run%% *}" "$?" >>"$out"
    fi
    grep -v '^ROW' "$out" || true
    grep '^ROW' "$out" >>"$rows" || true
    rm -f "$out"
done

echo
awk -F'\t' '
    { m[NR] = $2; v[NR] = $3; t[NR] = $4; r[NR] = $5
      if (length($2) > w1) w1 = length($2); if (length($3) > w2) w2 = length($3)
      if (length($4) > w3) w3 = length($4) }
    END {
        if (w1 < 6) w1 = 6; if (w2 < 8) w2 = 8; if (w3 < 6) w3 = 6
        fmt = "| %-" w1 "s | %" w2 "s | %-" w3 "s | %-7s |\n"
        printf fmt, "metric", "measured", "target", "verdict"
        line = sprintf(fmt, "", "", "", ""); gsub(/ /, "-", line); gsub(/\|-/, "|-", line); printf "%s", line
        for (i = 1; i <= NR; ++i) printf fmt, m[i], v[i], t[i], r[i]
    }' "$rows"
