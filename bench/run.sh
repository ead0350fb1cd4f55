#!/usr/bin/env bash
# Builds the benchmarks in Release (in build-bench) and runs each in its own process, with
# the simulated module on a pseudo-terminal and the window on Qt's offscreen platform, then
# prints one table. The log view's own benchmark runs on the xcb platform, under Xvfb when
# there is no display. The figures are compared with their targets (PASS / FAIL) but never
# fail the run: the script exits 0 once the benchmarks have run.
#   bench/run.sh            all of them, at their full sizes (needs xvfb without a display)
#   bench/run.sh --quick    smaller runs, for trying the script out; the view benchmark
#                           falls back to the offscreen platform where Xvfb is missing
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

quick=0
[ "${1:-}" = "--quick" ] && quick=1

need_packages "${BUILD_PACKAGES[@]}"
if [ "$quick" -eq 0 ] && [ -z "${DISPLAY:-}" ]; then
    need_packages xvfb xauth
fi
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build-bench}"
configure_and_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTALVERO_BENCH=ON
bin="$BUILD_DIR/bench/talvero_bench"

if [ "$quick" -eq 1 ]; then
    runs=(
        "reaction --runs 3"
        "round-trip --sends 10"
        "drain --lines 100000 --drains 5"
        "throughput --mb 10"
        "backlog --mb 0.5,1"
        "view --lines 100000 --resizes 3"
        "port-list --runs 5"
    )
else
    runs=("reaction" "round-trip" "drain" "throughput" "backlog" "view" "port-list")
fi

# The view on a real window system: the display there is, else a virtual one.
view_cmd=(env QT_QPA_PLATFORM=offscreen)
if [ -n "${DISPLAY:-}" ]; then
    view_cmd=(env QT_QPA_PLATFORM=xcb)
elif command -v xvfb-run >/dev/null && command -v xauth >/dev/null; then
    view_cmd=(xvfb-run -a -s "-screen 0 1600x1200x24" env QT_QPA_PLATFORM=xcb)
else
    echo "bench: no display and no xvfb-run: the view benchmark runs offscreen" >&2
fi

export QT_QPA_PLATFORM=offscreen
rows="$(mktemp)"
trap 'rm -f "$rows"' EXIT
for run in "${runs[@]}"; do
    echo "== talvero_bench $run"
    out="$(mktemp)"
    launch=()
    [ "${run%% *}" = "view" ] && launch=("${view_cmd[@]}")
    # Qt's notes about the offscreen platform are noise here.
    # shellcheck disable=SC2086
    if "${launch[@]}" "$bin" $run >"$out" 2> >(grep -vE 'propagateSizeHints|XDG_RUNTIME_DIR' >&2); then :; else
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
