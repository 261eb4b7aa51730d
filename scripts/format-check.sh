#!/usr/bin/env bash
# Fails when a C++ source in the tree differs from what clang-format makes of
# it with the root .clang-format, and lists the files that do.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/velloc-format-check.$$; then
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' /tmp/velloc-format-check.$$ | cut -d: -f1 | sort -u | sed 's/^/needs clang-format: /'
    rm -f /tmp/velloc-format-check.$$
    exit 1
fi
rm -f /tmp/velloc-format-check.$$
echo "format check: ${#files[@]} files clean"
