#!/usr/bin/env bash
# Every function in src/ within the bounds of src/.clang-tidy (60 lines, cognitive complexity
# 25), checked by clang-tidy against the compile database: the dev build's for the files Linux
# builds, the Windows cross build's for the rest. A file in neither fails the check.
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || {
  echo "check-tidy: clang-tidy is not installed" >&2
  exit 1
}
cmake --preset dev >/dev/null
cmake --preset windows >/dev/null

in_database() {  # BUILD FILE
  grep -qF "\"file\": \"$PWD/$2\"" "build/$1/compile_commands.json"
}

linux=() windows=() missing=()
while IFS= read -r file; do
  if in_database dev "$file"; then
    linux+=("$file")
  elif in_database windows "$file"; then
    windows+=("$file")
  else
    missing+=("$file")
  fi
done < <(find src -name '*.cpp' | sort)
if ((${#missing[@]})); then
  echo "check-tidy: in no compile database: ${missing[*]}" >&2
  exit 1
fi

# clang reads the GCC command lines; it does not know GCC's own warning options, nor, for the
# cross build, where the mingw-w64 headers are: the cross compiler says. Its C++ library and the
# Windows headers are taken; GCC's own intrinsics headers are not (clang has its own).
args=(--quiet --extra-arg=-Wno-unknown-warning-option)
windows_args=(--extra-arg=--target=x86_64-w64-mingw32)
while IFS= read -r dir; do
  windows_args+=("--extra-arg=-isystem$dir")
done < <(x86_64-w64-mingw32-g++ -E -x c++ -v - </dev/null 2>&1 |
  sed -n '/#include <...> search starts here:/,/End of search list./{s/^ //p}' |
  grep -E '/include/c\+\+|/x86_64-w64-mingw32/include$')

# Runs clang-tidy on the files read from standard input, two at a time, and shows only the
# findings: not its count of what it left unreported in system headers.
run_tidy() {  # ARGS...
  xargs -P 2 -n 4 sh -c '
    out=$("$@" 2>&1) && status=0 || status=$?
    printf "%s\n" "$out" |
      grep -Ev "^$|^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$" || true
    exit $status' sh "$tidy" "$@"
}
status=0
printf '%s\n' "${linux[@]}" | run_tidy -p build/dev "${args[@]}" || status=1
printf '%s\n' "${windows[@]}" | run_tidy -p build/windows "${args[@]}" "${windows_args[@]}" ||
  status=1
if ((status)); then
  echo "check-tidy: see the findings above (the bounds are in src/.clang-tidy)" >&2
else
  echo "check-tidy: every function in ${#linux[@]} Linux and ${#windows[@]} Windows files is within bounds"
fi
exit $status
