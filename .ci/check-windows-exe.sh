#!/usr/bin/env bash
# Checks the cross-built dustpan.exe: a 64-bit console program that imports each Windows call the
# platform layer makes from the DLL that owns it, links the msvcrt runtime, and depends on no DLL
# beyond KERNEL32, USER32, SHELL32 and msvcrt, so that it runs on a bare Windows.
set -euo pipefail
exe=${1:?usage: check-windows-exe.sh dustpan.exe}

fail() { echo "windows check: $*" >&2; exit 1; }

kind=$(file "$exe")
grep -q 'PE32+ executable (console) x86-64' <<<"$kind" || fail "not a PE32+ x86-64 console program: $kind"

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
imports=$(awk '
  /DLL Name:/ { dll = toupper($3); next }
  dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll, $3 }' <<<"$headers")

# Exactly these DLLs: a new one (the UCRT, a toolchain runtime, another system DLL) fails here,
# and is only allowed by adding it to this list on purpose.
allowed=$'KERNEL32.DLL\nMSVCRT.DLL\nSHELL32.DLL\nUSER32.DLL'
dlls=$(awk '/DLL Name:/ { print toupper($3) }' <<<"$headers" | sort -u)
[ "$dlls" = "$allowed" ] || fail "imports from $(paste -sd' ' <<<"$dlls"), not exactly $(paste -sd' ' <<<"$allowed")"
# A delay-loaded DLL would not show among the imports above.
grep -Eq '^Entry d 0+ 0+ Delay Import Directory$' <<<"$headers" || fail "has delay-loaded imports"

expect() {  # DLL function
  grep -qx "$1 $2" <<<"$imports" || fail "$2 is not imported from $1"
}
expect SHELL32.DLL SHEmptyRecycleBinW
expect SHELL32.DLL SHFileOperationW
expect USER32.DLL IsWindow
expect KERNEL32.DLL CreateFileW
expect KERNEL32.DLL GetFileSizeEx
expect KERNEL32.DLL ReadFile
expect KERNEL32.DLL CloseHandle
expect KERNEL32.DLL MultiByteToWideChar
expect MSVCRT.DLL _wcstoui64
echo "windows check: $exe is a static x86-64 console program importing only from $(paste -sd' ' <<<"$dlls"), with every expected import"
