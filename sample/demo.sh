#!/usr/bin/env bash
# Builds dustpan and shows its main job in a throwaway home: a few sample files are trashed from
# a list file, then listed from the trash. Works from any folder.
#
# Only a temporary folder is changed. "dustpan empty" empties every trash of the user, the
# per-mount trashes of USB sticks and second disks too, and a throwaway HOME protects only the
# home trash; so the demo empties only when no per-mount trash of yours exists outside its folder,
# and otherwise says why it skips that step.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

. "$repo/sample/foreign_mount_trash.sh"

echo "== building dustpan (the binary preset: only the program, no tests) in $repo/build/binary"
cd "$repo"
cmake --preset binary >/dev/null
cmake --build --preset binary --target dustpan
dustpan=$repo/build/binary/src/dustpan

demo=$(mktemp -d "${TMPDIR:-/tmp}/dustpan-demo-XXXXXX")
trap 'rm -rf "$demo"' EXIT
export HOME=$demo/home XDG_DATA_HOME=$demo/home/.local/share
mkdir -p "$HOME" "$demo/project/build"
cd "$demo/project"
echo "draft" > "notes (old).txt"
echo "int main() {}" > build/main.o
echo "résumé" > "résumé.pdf"
printf '%s\r\n' "notes (old).txt" build "$demo/project/résumé.pdf" > "$demo/list.txt"

echo "== the demo, in the throwaway home $HOME"
echo "\$ cat list.txt"
cat "$demo/list.txt"
# Runs dustpan and shows its status line with what it means beside it, as a shell comment.
dustpan_says() {
  local line status=0 meaning
  line=$("$dustpan" "$@") || status=$?
  case "$1 $line" in
    "trash ok 0") meaning="every item went to the trash" ;;
    "empty ok 0") meaning="emptied" ;;
    "empty ok -2147418113") meaning="already empty: there was nothing to remove" ;;
    *) meaning="see \"man dustpan\" for what this line means" ;;
  esac
  echo "$line    # $meaning (exit status $status)"
}
echo "\$ dustpan trash list.txt"
dustpan_says trash "$demo/list.txt"
echo "\$ ls project"
ls -A "$demo/project"
echo "\$ ls trash/files  (in $XDG_DATA_HOME/Trash)"
ls -A "$XDG_DATA_HOME/Trash/files"
for record in "$XDG_DATA_HOME"/Trash/info/*.trashinfo; do
  echo "\$ cat trash/info/${record##*/}"
  cat "$record"
done
if command -v trash-list >/dev/null; then
  echo "\$ trash-list"
  trash-list
fi
foreign=$(foreign_mount_trash "$(cd "$demo" && pwd -P)")
if [ -n "$foreign" ]; then
  echo "(skipping \"dustpan empty\": it would also empty your trash $foreign)"
else
  echo "\$ dustpan empty"
  dustpan_says empty
  echo "\$ dustpan empty"
  dustpan_says empty
fi
echo "== dustpan is built at $dustpan"
