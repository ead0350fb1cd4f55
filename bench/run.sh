#!/usr/bin/env bash
# Builds the benchmarks in Release (in build-bench) and runs each in its own process, with
# the simulated module on a pseudo-terminal and the window on Qt's offscreen platform, then
# prints one table. The log view's own benchmark runs on the xcb platform, under Xvfb when
# there is no display. The figures are compared with their targets (PASS / FAIL) but never
# fail the run: the script exits 0 once the benchmarks have run.
#   bench/run.sh            all of them, at their full sizes (needs xvfb without a display)
#   bench/run.sh --quick    smaller runs, for trying the script out; the view benchmark
#                           falls back to the offscreen platform where Xvfb is missing
#   bench/run.sh --huge     also the view at 10M lines (a few minutes, about 1.5 GB)
# The view runs first with an empty log (what a resize costs the window alone), then at 10k,
# 100k and 1M lines twice each, with a block per line (the view as it
# was) and with lines sharing blocks (as it is), and its figures are printed side by side.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

quick=0
huge=0
[ "${1:-}" = "--quick" ] && quick=1
[ "${1:-}" = "--huge" ] && huge=1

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
        "view --lines 10000 --resizes 3 --lines-per-block 1"
        "view --lines 10000 --resizes 3"
        "view --lines 100000 --resizes 3 --lines-per-block 1"
        "view --lines 100000 --resizes 3 --table 1"
        "port-list --runs 5"
    )
else
    runs=("reaction" "round-trip" "drain" "throughput" "backlog")
    # The window with an empty log first: what a resize costs whatever the view holds.
    runs+=("view --lines 0 --line-chars 40")
    for lines in 10000 100000 1000000; do
        table=""
        [ "$lines" = 1000000 ] && table=" --table 1"
        runs+=("view --lines $lines --lines-per-block 1" "view --lines $lines$table")
    done
    runs+=("view --lines 1000000 --line-chars 40 --lines-per-block 1" "view --lines 1000000 --line-chars 40 --table 1")
    [ "$huge" -eq 1 ] && runs+=("view --lines 10000000 --table 1")
    runs+=("port-list")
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
views="$(mktemp)"
trap 'rm -f "$rows" "$views"' EXIT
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
    grep -v '^ROW\|^VIEW' "$out" || true
    grep '^ROW' "$out" >>"$rows" || true
    grep '^VIEW' "$out" >>"$views" || true
    rm -f "$out"
done

# The view side by side: a block per line (before) and lines sharing blocks (now).
echo
view_platform=offscreen
[[ "${view_cmd[*]}" == *xcb* ]] && view_platform=xcb
awk -F'\t' -v platform="$view_platform" '
    { key = $3 "/" $4; if (!(key in seen)) { seen[key] = 1; order[++n] = key; lines[key] = $3; chars[key] = $4 }
      kind = ($2 == 1) ? "before" : "now"
      cell[key, kind] = sprintf("%s MB; %s / %s / %s ms (view %s / %s); %s ms", $5, $6, $7, $8, $10, $11, $9)
      if ($2 != 1) per[key] = $2
      if ($12 > idle) idle = $12 }
    END {
        if (n == 0) exit
        printf "the log view on %s: peak memory; window stall of a resize first / median / longest (the view'"'"'s\n", platform
        printf "own resize and paint time on the UI thread'"'"'s CPU clock, first / longest); one 100-line drain,\n"
        printf "median. The event loop'"'"'s longest gap while idle was up to %s ms in these runs.\n", idle
        fmt = "| %-16s | %-64s | %-64s |\n"
        printf fmt, "lines", "a block per line (before)", "lines sharing blocks (now)"
        dash = "----------------------------------------------------------------"
        printf fmt, "----------------", dash, dash
        for (i = 1; i <= n; ++i) {
            k = order[i]
            label = (lines[k] >= 1000000) ? (lines[k] / 1000000) "M" : (lines[k] / 1000) "k"
            if (chars[k] > 0) label = label " of " chars[k] " chars"
            if (lines[k] == 0) label = "empty log"
            printf fmt, label, ((k, "before") in cell) ? cell[k, "before"] : "-", ((k, "now") in cell) ? cell[k, "now"] : "-"
        }
    }' "$views"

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
