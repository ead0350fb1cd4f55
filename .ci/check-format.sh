#!/usr/bin/env bash
# Fails when a C++ file is off .clang-format, as clang-format 14 reads it, and names every
# such file. Test data (tests/data/) is no code of ours and is left out.
#   .ci/check-format.sh [file...]   (default: every tracked .cpp and .h)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
cd "$ROOT_DIR"

need_packages clang-format-14
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:tests/data/*')
    else
        mapfile -t files < <(find . -path ./tests/data -prune -o -path './build*' -prune -o \
                                    \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
    fi
fi

for f in "${files[@]}"; do
    if [ ! -r "$f" ]; then
        echo "format: cannot read $f" >&2
        exit 2
    fi
done
# One clang-format per file, as many at once as the machine has cores; each prints the
# name of a file it finds off the style.
mapfile -t off < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n1 -P"$JOBS" sh -c 'clang-format-14 --style=file --dry-run --Werror "$0" >/dev/null 2>&1 || echo "$0"' |
    sort)

if [ ${#off[@]} -ne 0 ]; then
    echo "format: ${#off[@]} of ${#files[@]} files are off .clang-format; clang-format-14 -i them:" >&2
    printf '  %s\n' "${off[@]}" >&2
    exit 1
fi
echo "format: all ${#files[@]} files follow .clang-format"
