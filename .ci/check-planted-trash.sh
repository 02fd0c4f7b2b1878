#!/usr/bin/env bash
# Plants a per-mount trash of the user on an ext4 image outside every temporary folder, then runs the
# demo and the Python and Node.js wrappers' tests, which must leave it alone: "dustpan empty"
# empties every trash of the user on every mount, so they may empty only when no such trash
# exists. Fails unless the planted item and its record survive and each run said why it skipped
# emptying.
#
# Run it as root, from any folder; without root it skips itself, unless DUSTPAN_REQUIRE_MOUNTS=1.
# Everything happens in a private mount namespace, so the image is unmounted when the check ends.
# The image is ext4, not tmpfs: like the desktop, dustpan keeps no trash on tmpfs.
# Expects the wrappers' packages in build/packages, which it installs as callers do, and
# build/binary (.ci/check-caller-packages.sh makes both; the demo rebuilds build/binary if needed).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "planted-trash check: $*" >&2; exit 1; }
if [ "${1-}" != --inside ]; then
  if ! unshare -m --propagation private true 2>/dev/null; then
    # Like the per-mount tests: skipped where mounting is not permitted, unless required.
    [ "${DUSTPAN_REQUIRE_MOUNTS:-0}" = 0 ] || fail "mounting is required but not permitted here"
    echo "planted-trash check: skipped, mounting a file system is not permitted here (needs root)"
    exit 0
  fi
  exec unshare -m --propagation private "$repo/.ci/check-planted-trash.sh" --inside
fi
dustpan=${DUSTPAN:-$repo/build/binary/src/dustpan}
. "$repo/.ci/caller-packages.sh"

top=$(mktemp -d "${TMPDIR:-/tmp}/dustpan-planted-XXXXXX")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/dustpan-planted-runs-XXXXXX")
cleanup() {
  umount "$top" 2>/dev/null || true
  rmdir "$top"
  rm -rf "$scratch"
}
trap cleanup EXIT
truncate -s 32M "$scratch/planted.img"
mkfs.ext4 -q -F "$scratch/planted.img"
mount -o loop "$scratch/planted.img" "$top"
chmod 0755 "$top"
trash=$top/.Trash-$(id -u)
mkdir -m 0700 "$trash" "$trash/files" "$trash/info"
echo "keep me" > "$trash/files/precious.doc"
printf '[Trash Info]\nPath=precious.doc\nDeletionDate=2026-12-01T10:00:00\n' \
  > "$trash/info/precious.doc.trashinfo"
chmod 0600 "$trash/info/precious.doc.trashinfo"
before=$(cd "$trash" && sha256sum files/precious.doc info/precious.doc.trashinfo)

# The planted trash must be one dustpan really uses, or its survival would prove nothing: a file
# on the image trashed with a throwaway home lands in it. The probe is then taken out again.
echo probe > "$top/probe"
printf '%s\n' "$top/probe" > "$scratch/list"
line=$(HOME=$scratch/home XDG_DATA_HOME=$scratch/home/.local/share "$dustpan" trash "$scratch/list")
[ "$line" = "ok 0" ] && [ -f "$trash/files/probe" ] && [ -f "$trash/info/probe.trashinfo" ] ||
  fail "dustpan does not use the planted trash $trash (it said: $line)"
rm "$trash/files/probe" "$trash/info/probe.trashinfo"

survives() {  # WHAT RAN
  [ "$(cd "$trash" && sha256sum files/precious.doc info/precious.doc.trashinfo 2>/dev/null)" = "$before" ] ||
    fail "$1 emptied the planted trash $trash"
}
said_why() {  # WHAT OUTPUT
  grep -F "$trash" "$2" | sed 's/^/   /' | grep . || fail "$1 did not say that it skipped emptying because of $trash"
}

echo "-- the demo, from outside the repository"
(cd "$scratch" && bash "$repo/sample/demo.sh") > "$scratch/demo.out" 2>&1 ||
  { cat "$scratch/demo.out"; fail "the demo failed"; }
survives "the demo"
said_why "the demo" "$scratch/demo.out"

echo "-- the Python wrapper's tests, against the installed wheel"
{ python_env "$scratch/venv" && python_tests "$scratch/venv" "$repo"; } > "$scratch/python.out" 2>&1 ||
  { cat "$scratch/python.out"; fail "the Python wrapper's tests failed"; }
survives "the Python wrapper's tests"
said_why "the Python wrapper's tests" "$scratch/python.out"

echo "-- the Node.js wrapper's tests, against the installed tarball"
{ node_project "$scratch/project" "$repo" && node_tests "$scratch/project" "$repo"; } > "$scratch/node.out" 2>&1 ||
  { cat "$scratch/node.out"; fail "the Node.js wrapper's tests failed"; }
survives "the Node.js wrapper's tests"
said_why "the Node.js wrapper's tests" "$scratch/node.out"

echo "planted-trash check: $trash/files/precious.doc and its record survived the demo and both wrappers' tests"
