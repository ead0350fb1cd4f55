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
# So are the reaction from the wire with 0, 100k and 1M lines logged and the CPU of a chatty
# module, and in the full run CuteCom's with the same module where it is installed (it
# needs xdotool to press its Open button).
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
        "received --lines 100000"
        "view --lines 10000 --resizes 3 --lines-per-block 1"
        "view --lines 10000 --resizes 3"
        "view --lines 100000 --resizes 3 --lines-per-block 1"
        "view --lines 100000 --resizes 3 --table 1"
        "reaction-log --runs 2 --lines 100000"
        "chatty --seconds 5 --lines-per-block 1"
        "chatty --seconds 5"
        "port-list --runs 5"
    )
else
    runs=("reaction" "round-trip" "drain" "throughput" "received")
    # The window with an empty log first: what a resize costs whatever the view holds.
    runs+=("view --lines 0 --line-chars 40")
    for lines in 10000 100000 1000000; do
        table=""
        [ "$lines" = 1000000 ] && table=" --table 1"
        runs+=("view --lines $lines --lines-per-block 1" "view --lines $lines$table")
    done
    runs+=("view --lines 1000000 --line-chars 40 --lines-per-block 1" "view --lines 1000000 --line-chars 40 --table 1")
    runs+=("view --lines 1000000 --line-chars 64 --lines-per-block 1" "view --lines 1000000 --line-chars 64 --table 1")
    # The same million lines logged 16 at a time, as a busy module's drains log them.
    runs+=("view --lines 1000000 --line-chars 64 --batch 16 --table 1")
    [ "$huge" -eq 1 ] && runs+=("view --lines 10000000 --table 1")
    runs+=("reaction-log --runs 10")
    runs+=("chatty --lines-per-block 1" "chatty")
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
wire="$(mktemp)"
trap 'rm -f "$rows" "$views" "$wire"' EXIT
for run in "${runs[@]}"; do
    echo "== talvero_bench $run"
    out="$(mktemp)"
    launch=()
    case "${run%% *}" in view | reaction-log | chatty | received) launch=("${view_cmd[@]}") ;; esac
    # Qt's notes about the offscreen platform are noise here.
    # shellcheck disable=SC2086
    if "${launch[@]}" "$bin" $run >"$out" 2> >(grep -vE 'propagateSizeHints|XDG_RUNTIME_DIR' >&2); then :; else
        printf 'ROW\t%s\tdid not finish (exit %d)\t-\tFAIL\n' "${run%% *}" "$?" >>"$out"
    fi
    grep -v '^ROW\|^VIEW\|^REACTION\|^CHATTY' "$out" || true
    grep '^ROW' "$out" >>"$rows" || true
    grep '^VIEW' "$out" >>"$views" || true
    grep '^REACTION\|^CHATTY' "$out" >>"$wire" || true
    rm -f "$out"
done

# CuteCom, a general serial terminal, fed the same chatty module where it is installed.
if [ "$quick" -eq 0 ] && command -v cutecom >/dev/null && command -v xdotool >/dev/null &&
    [[ "${view_cmd[*]}" == *xcb* ]]; then
    echo "== CuteCom, the same chatty module"
    out="$(mktemp)"
    "${view_cmd[@]}" "$ROOT_DIR/bench/cutecom_chatty.sh" "$bin" \
        "$BUILD_DIR/bench/libtalvero_pty_modem_lines.so" 60 >"$out" 2>/dev/null || true
    grep -v '^CUTECOM' "$out" || true
    grep '^CUTECOM' "$out" >>"$wire" || true
    rm -f "$out"
fi

# The reaction from the wire and a chatty module's cost, the view with a block per line
# (before) against the view as built.
awk -F'\t' '
    $1 == "REACTION" { r[++n] = $0 }
    $1 == "CHATTY" { c[$2 == 1 ? "before" : "now"] = sprintf("%s %% of one core (%s ms a line)", $3, $4) }
    $1 == "CUTECOM" { c["cutecom"] = sprintf("%s %% of one core (%s ms a line)", $2, $3) }
    END {
        if (n > 0) {
            print ""
            print "reaction: module'"'"'s last byte of a final result -> first byte of the next command (ms)"
            fmt = "| %-10s | %-28s | %-28s |\n"
            printf fmt, "log holds", "a block per line (before)", "as built (now)"
            printf fmt, "----------", "----------------------------", "----------------------------"
            for (i = 1; i <= n; ++i) {
                split(r[i], f, "\t")
                printf fmt, f[2], sprintf("%s / %s / %s", f[3], f[4], f[5]), sprintf("%s / %s / %s", f[6], f[7], f[8])
            }
            print "(median / p90 / p99)"
        }
        if (length(c) > 0) {
            print ""
            print "a chatty module, a 40-character line every 50 ms: the whole program'"'"'s CPU"
            if ("before" in c) print "  a block per line (before): " c["before"]
            if ("now" in c) print "  as built (now):            " c["now"]
            if ("cutecom" in c) print "  CuteCom:                   " c["cutecom"]
            if ("now" in c && "cutecom" in c) {
                split(c["now"], a, " "); split(c["cutecom"], b, " ")
                printf "  as built / CuteCom: %.0f %% (goal: at most 50 %%)\n", 100 * a[1] / b[1]
            }
        }
    }' "$wire"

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
