#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build dir build-fuzz) and runs each for a bounded
# time on a copy of its seed corpus in a temporary folder, so the corpus in the repository
# never grows. Fails on any crash, sanitizer report, time-out or broken invariant; the
# input that did it is kept in <build>/fuzz-artifacts/ and printed.
# Usage: .ci/fuzz.sh [target...]   (default: every target; FUZZ_SECONDS, default 60)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
cd "$ROOT_DIR"

need_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(utf8_decoder line_splitter signal_value command_framing read_data app_network
                                         answer_reader registration_reader clock_reader file_size_reader
                                         replay_reader)

start=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVERO_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzz -j"$(nproc)"
echo "== fuzz: built in $((SECONDS - start)) s"

artifacts="$ROOT_DIR/$build/fuzz-artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for target in "${targets[@]}"; do
    exe="$ROOT_DIR/$build/fuzz/fuzz_$target"
    seeds="$ROOT_DIR/fuzz/corpus/$target"
    if [[ ! -x $exe || ! -d $seeds ]]; then
        echo "fuzz: no target or no seed corpus named '$target'" >&2
        exit 2
    fi
    corpus="$work/$target"
    mkdir -p "$corpus"
    cp "$seeds"/* "$corpus"/
    dict=()
    [[ -f $ROOT_DIR/fuzz/dict/$target.dict ]] && dict=(-dict="$ROOT_DIR/fuzz/dict/$target.dict")
    log="$work/$target.log"
    rm -f "$artifacts/$target"-*
    t0=$SECONDS
    rc=0
    "$exe" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "${dict[@]}" \
        "$corpus" >"$log" 2>&1 || rc=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "== fuzz: $target: exit $rc, ${execs:-?} runs in $((SECONDS - t0)) s," \
         "corpus $(find "$corpus" -type f | wc -l) inputs"
    if [[ $rc -ne 0 ]]; then
        failed+=("$target")
        tail -n 60 "$log"
        for a in "$artifacts/$target"-*; do
            [[ -f $a ]] || continue
            echo "fuzz: $target: input kept as $a:"
            od -A d -t x1z -v "$a" | head -n 40
        done
    fi
done

if [[ ${#failed[@]} -ne 0 ]]; then
    echo "fuzz: FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: every target ran ${seconds} s without a failure"
