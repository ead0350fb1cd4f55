#!/usr/bin/env bash
# Builds the project and runs the whole test suite under AddressSanitizer with
# UndefinedBehaviorSanitizer, then under ThreadSanitizer (g++, the CMakePresets.json
# presets "asan" and "tsan", build dirs build-asan and build-tsan). Any sanitizer report
# fails its test: the presets' test environments halt on the first one.
# Usage: .ci/sanitizers.sh [asan|tsan]...   (default: asan tsan)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
cd "$ROOT_DIR"

# The sanitizer runtimes ship with GCC's libgcc-12-dev; named here so a machine that has
# only part of the toolchain gets them.
need_packages "${BUILD_PACKAGES[@]}" libasan8 libubsan1 libtsan2

presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(asan tsan)

# Both suites run even when the first fails, so one CI run shows every report.
failed=()
for preset in "${presets[@]}"; do
    case $preset in
        asan|tsan) ;;
        *) echo "sanitizers: unknown preset '$preset' (asan or tsan)" >&2; exit 2 ;;
    esac
    start=$SECONDS
    echo "== sanitizers: $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    built=$SECONDS
    echo "== sanitizers: $preset: tests"
    rc=0
    ctest --preset "$preset" || rc=$?
    echo "== sanitizers: $preset: build $((built - start)) s, tests $((SECONDS - built)) s, ctest exit $rc"
    [ "$rc" -eq 0 ] || failed+=("$preset")
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "sanitizers: FAILED under: ${failed[*]}" >&2
    exit 1
fi
echo "sanitizers: the suite passed under ${presets[*]}"
