#!/usr/bin/env bash
# This build of dustpan against another dustpan binary (an earlier build, say) and the minimal
# loops, on the same trees of a private tmpfs, runs interleaved: the way to tell a change's cost
# from this machine's noise, which a median of a few runs of compare.sh cannot.
#
#   sudo bench/against.sh OTHER_DUSTPAN [RUNS]
#
# Cases: trash 10,000 files; empty 10,000 files; empty 100 folders of 100 files. Needs root (for
# the private mount namespace and its tmpfs), hyperfine and a C compiler.
set -euo pipefail
other=${1:?usage: against.sh OTHER_DUSTPAN [RUNS]}
other=$(realpath "$other")
runs=${2:-20}
repo=$(cd "$(dirname "$0")/.." && pwd)

# The namespace sees every mount of the machine, and emptying reaches the user's trash on each.
. "$repo/sample/foreign_mount_trash.sh"
if real=$(foreign_mount_trash) && [ -n "$real" ]; then
  echo "against.sh: $real exists; emptying benchmarks would empty it. Move it away first." >&2
  exit 1
fi

(cd "$repo" && cmake --workflow --preset release >/dev/null)
this=$repo/build/release/src/dustpan
scratch=$(mktemp -d "${TMPDIR:-/tmp}/dustpan-against-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

unshare -m --propagation private bash -s "$scratch" "$this" "$other" "$runs" "$repo" <<'IN'
set -euo pipefail
root=$1 this=$2 other=$3 runs=$4 repo=$5
mount -t tmpfs -o size=2g dustpan-against "$root"
mkdir -p "$root/tpl/files" "$root/tpl/dirs" "$root/home"
(cd "$root/tpl/files" && seq -f "file%06g.txt" 1 10000 | xargs touch)
for d in $(seq -w 1 100); do
  mkdir -p "$root/tpl/dirs/dir$d"
  (cd "$root/tpl/dirs/dir$d" && seq -f f%03g 1 100 | xargs touch)
done
(cd "$root/tpl/files" && ls) | sed "s|^|$root/run/files/|" >"$root/files.list"
(cd "$root/tpl/dirs" && ls) | sed "s|^|$root/run/dirs/|" >"$root/dirs.list"
cc -O2 -o "$root/minimal_trash" "$repo/bench/minimal_trash.c"
cc -O2 -o "$root/minimal_empty" "$repo/bench/minimal_empty.c"
export HOME=$root/home XDG_DATA_HOME=$root/home/.local/share
trash=$XDG_DATA_HOME/Trash
fresh() { echo "rm -rf '$root/run' '$trash' && mkdir -p '$root/run' && cp -a '$root/tpl/$1' '$root/run/'"; }
measure() {  # TITLE PREPARE THIS OTHER MINIMAL
  echo "== $1"
  hyperfine -N --runs "$runs" --style basic --prepare "sh -c \"$2\"" \
    -n "this build" "$3" -n "other" "$4" -n "minimal loop" "$5" 2>&1 | grep -E '^(Benchmark|  Time)'
}
measure "trash 10,000 files" "$(fresh files)" \
  "$this trash $root/files.list" "$other trash $root/files.list" \
  "$root/minimal_trash $root/files.list $trash"
measure "empty 10,000 files" "$(fresh files) && '$root/minimal_trash' '$root/files.list' '$trash'" \
  "$this empty" "$other empty" "$root/minimal_empty $trash"
measure "empty 100 folders of 100 files" \
  "$(fresh dirs) && '$root/minimal_trash' '$root/dirs.list' '$trash'" \
  "$this empty" "$other empty" "$root/minimal_empty $trash"
umount "$root"
IN
