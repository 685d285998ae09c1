#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what clang-format makes
# of it with the repository's .clang-format; lists each such file. Usage:
# format-check.sh [clang-format program]  (default: clang-format)
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
FORMAT="${1:-clang-format}"
if ! command -v "$FORMAT" >/dev/null; then
    echo "format check: $FORMAT not found" >&2
    exit 2
fi
cd "$ROOT" || exit 2
# clang-format names each place that differs as "<file>:<line>:<col>: error: ...".
report="$(git ls-files -z -- '*.c' '*.cpp' '*.h' |
    xargs -0 -r -n 16 -P "$(nproc)" "$FORMAT" --style=file --dry-run --Werror 2>&1 >/dev/null)"
files="$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)"
if [ -n "$files" ]; then
    while IFS= read -r file; do echo "not formatted: $file"; done <<<"$files"
    echo "format check: $(printf '%s\n' "$files" | wc -l) file(s) differ from clang-format's layout (run clang-format -i on them)"
    exit 1
fi
if [ -n "$report" ]; then
    printf '%s\n' "$report" >&2
    exit 2
fi
echo "format check: every source is formatted"
