#!/usr/bin/env bash
# Checks that every C++ source file in the repository is formatted as .clang-format says, and
# names each one that is not. To fix them: clang-format -i FILE...
#
# windows_codes.inc is left out: it is a table that tools read line by line, one entry a line.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.inc' ':!:src/platform/posix/windows_codes.inc')
((${#files[@]})) || { echo "format check: no source files found" >&2; exit 1; }
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" 2>/dev/null || unformatted+=("$file")
done
if ((${#unformatted[@]})); then
  echo "format check: not formatted as .clang-format says (clang-format -i fixes them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format check: ${#files[@]} files formatted"
