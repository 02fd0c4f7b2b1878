#!/usr/bin/env bash
# End-to-end comparison of dustpan with the established trash tools and with minimal C loops,
# on the file system of the working folder and on a tmpfs (when one can be mounted), and of
# dustpan's durable trashing with the minimal loop, which syncs nothing, on loop-mounted images
# of ext4, xfs and btrfs (root only).
#
#   bench/compare.sh [RUNS] [--large] [--durable-only]
#
# Each tool works on a fresh copy of the same tree for every run (hyperfine's --prepare, which
# ends with sync so that writing back the copy does not land on the timed run), in a throwaway
# HOME inside the file system under test, so that every tool uses the home trash there: a tmpfs
# gets no trash of its own (it is the system's, and gio refuses it), but the home trash takes
# what is on its own file system, whatever that is. Medians are printed as a table with the
# ratio of each tool to the minimal loop. --large adds 100,000-file runs of dustpan and the loop
# to show that the cost per item does not grow with the number of items, or with the number of
# items already in the trash.
#
# --durable-only measures the images alone. As root the script runs in a private mount namespace
# of its own, so that its tmpfs and images are nobody else's to see.
#
# Needs: hyperfine, strace, gio (libglib2.0-bin), trash-put/trash-empty (trash-cli), a C
# compiler and python3 (to read hyperfine's JSON); for the images, mkfs.ext4, mkfs.xfs and
# mkfs.btrfs.
set -euo pipefail

if [ "$(id -u)" = 0 ] && [ -z "${DUSTPAN_BENCH_NAMESPACE:-}" ]; then
  DUSTPAN_BENCH_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi

runs=5
large=0
durable_only=0
for arg in "$@"; do
  case $arg in
    --large) large=1 ;;
    --durable-only) durable_only=1 ;;
    *) runs=$arg ;;
  esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
for tool in hyperfine strace gio trash-put trash-empty cc python3; do
  command -v "$tool" >/dev/null || {
    echo "compare.sh: $tool is missing (apt-get install hyperfine strace libglib2.0-bin trash-cli gcc python3)" >&2
    exit 1
  }
done

# Emptying empties every trash of the user on every mount, for every tool measured here; refuse
# to run where that would reach a real per-mount trash outside this benchmark.
. "$repo/sample/foreign_mount_trash.sh"
if real=$(foreign_mount_trash) && [ -n "$real" ]; then
  echo "compare.sh: $real exists; emptying benchmarks would empty it. Move it away first." >&2
  exit 1
fi

(cd "$repo" && cmake --workflow --preset release >/dev/null)
dustpan=$repo/build/release/src/dustpan

scratch=$(mktemp -d "$PWD/dustpan-compare-XXXXXX")
tmpfs=$scratch/tmpfs
cleanup() {
  for mounted in "$tmpfs" "$scratch"/image-*; do
    mountpoint -q "$mounted" 2>/dev/null && umount "$mounted"
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

cc -O2 -o "$scratch/minimal_trash" "$repo/bench/minimal_trash.c"
cc -O2 -o "$scratch/minimal_empty" "$repo/bench/minimal_empty.c"

roots=("$scratch/disk")
names=("$(findmnt -n -o FSTYPE --target "$PWD") (working folder)")
mkdir -p "$tmpfs" "$scratch/disk"
if mount -t tmpfs -o size=4g dustpan-bench "$tmpfs" 2>/dev/null; then
  roots+=("$tmpfs")
  names+=("tmpfs")
else
  echo "note: cannot mount a tmpfs here (needs root); measuring the working folder only" >&2
fi
if [ "$durable_only" = 1 ]; then
  roots=() names=()
fi

# Template trees. unique: files with distinct names; dirs: folders to trash whole; spread: the
# files of 100 folders with distinct names; same: the files of 100 folders that share 100 names.
make_templates() {
  local t=$1/templates
  mkdir -p "$t"
  for n in 1000 10000; do
    mkdir -p "$t/files$n"
    (cd "$t/files$n" && seq -f "file%06g.txt" 1 "$n" | xargs touch)
  done
  mkdir -p "$t/dirs100x100" "$t/spread100x100" "$t/same100x100"
  for d in $(seq -w 1 100); do
    mkdir -p "$t/dirs100x100/dir$d" "$t/spread100x100/dir$d" "$t/same100x100/dir$d"
    (cd "$t/dirs100x100/dir$d" && seq -f "f%03g" 1 100 | xargs touch)
    (cd "$t/spread100x100/dir$d" && seq -f "d${d}f%03g" 1 100 | xargs touch)
    (cd "$t/same100x100/dir$d" && seq -f "f%03g" 1 100 | xargs touch)
  done
  if [ "$large" = 1 ]; then
    mkdir -p "$t/files100000"
    (cd "$t/files100000" && seq -f "file%06g.txt" 1 100000 | xargs touch)
  fi
}

# The list of what a scenario trashes, as absolute paths in the run folder.
make_list() {
  local root=$1 scenario=$2 run=$1/run/$2
  case $scenario in
    dirs100x100) (cd "$root/templates/$scenario" && ls -d -- */) | sed "s|/\$||; s|^|$run/|" ;;
    spread100x100 | same100x100) (cd "$root/templates/$scenario" && find . -type f) | sed "s|^\./|$run/|" ;;
    *) (cd "$root/templates/$scenario" && ls) | sed "s|^|$run/|" ;;
  esac >"$root/lists/$scenario"
}

median_of() {  # JSON-FILE NAME
  python3 -c '
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    if result["command"] == sys.argv[2]:
        print("%.4f" % result["median"])' "$1" "$2"
}

table=$scratch/table
printf '| file system | case | dustpan | gio trash | trash-put / trash-empty | minimal loop | dustpan / minimal | gio / dustpan | trash-cli / dustpan |\n|---|---|---|---|---|---|---|---|---|\n' >"$table"

row() {  # FS CASE DUSTPAN GIO TRASHCLI MINIMAL (seconds; "-" when not measured)
  python3 - "$@" >>"$table" <<'PY'
import sys
fs, case, *times = sys.argv[1:]
def ms(t): return "-" if t == "-" else "%.1f ms" % (float(t) * 1000)
def ratio(a, b): return "-" if "-" in (a, b) else "%.2f×" % (float(a) / float(b))
d, g, t, m = times
print(f"| {fs} | {case} | {ms(d)} | {ms(g)} | {ms(t)} | {ms(m)} | {ratio(d, m)} | {ratio(g, d)} | {ratio(t, d)} |")
PY
  tail -n 1 "$table" >&2  # as it comes, so a late failure loses nothing
}

for i in "${!roots[@]}"; do
  root=${roots[$i]}
  fs=${names[$i]}
  export HOME=$root/home XDG_DATA_HOME=$root/home/.local/share
  trash=$XDG_DATA_HOME/Trash
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$root/lists"
  echo "== $fs: preparing trees" >&2
  make_templates "$root"

  scenarios=(files1000 files10000 dirs100x100 spread100x100 same100x100)
  for scenario in "${scenarios[@]}"; do
    make_list "$root" "$scenario"
    list=$root/lists/$scenario
    prepare="rm -rf '$root/run' '$trash' && mkdir -p '$root/run' && cp -a '$root/templates/$scenario' '$root/run/' && sync"
    json=$scratch/$i-$scenario.json
    echo "== $fs: trash $scenario" >&2
    hyperfine --runs "$runs" --style basic --export-json "$json" --prepare "$prepare" \
      -n dustpan "'$dustpan' trash '$list'" \
      -n gio "xargs -d '\\n' -a '$list' gio trash" \
      -n trash-put "xargs -d '\\n' -a '$list' trash-put" \
      -n minimal "'$scratch/minimal_trash' '$list' '$trash'" >/dev/null
    row "$fs" "trash $scenario" "$(median_of "$json" dustpan)" "$(median_of "$json" gio)" \
      "$(median_of "$json" trash-put)" "$(median_of "$json" minimal)"
  done

  for scenario in files10000 dirs100x100; do
    list=$root/lists/$scenario
    prepare="rm -rf '$root/run' '$trash' && mkdir -p '$root/run' && cp -a '$root/templates/$scenario' '$root/run/' && '$scratch/minimal_trash' '$list' '$trash' && sync"
    json=$scratch/$i-empty-$scenario.json
    echo "== $fs: empty $scenario" >&2
    hyperfine --runs "$runs" --style basic --export-json "$json" --prepare "$prepare" \
      -n dustpan "'$dustpan' empty" \
      -n trash-empty "trash-empty" \
      -n minimal "'$scratch/minimal_empty' '$trash'" >/dev/null
    row "$fs" "empty $scenario" "$(median_of "$json" dustpan)" "-" \
      "$(median_of "$json" trash-empty)" "$(median_of "$json" minimal)"
  done

  if [ "$large" = 1 ]; then
    scenario=files100000
    make_list "$root" "$scenario"
    list=$root/lists/$scenario
    json=$scratch/$i-$scenario.json
    echo "== $fs: trash $scenario" >&2
    hyperfine --runs 3 --style basic --export-json "$json" \
      --prepare "rm -rf '$root/run' '$trash' && mkdir -p '$root/run' && cp -a '$root/templates/$scenario' '$root/run/' && sync" \
      -n dustpan "'$dustpan' trash '$list'" \
      -n minimal "'$scratch/minimal_trash' '$list' '$trash'" >/dev/null
    row "$fs" "trash $scenario" "$(median_of "$json" dustpan)" "-" "-" "$(median_of "$json" minimal)"
    # 10,000 more into a trash that already holds those 100,000.
    list=$root/lists/files10000
    full=$root/full-trash  # on the same file system, for cp -al
    rm -rf "$root/run" "$trash" "$full" && mkdir -p "$root/run" && cp -a "$root/templates/$scenario" "$root/run/"
    "$scratch/minimal_trash" "$root/lists/$scenario" "$trash" && mv "$trash" "$full"
    json=$scratch/$i-into-full.json
    echo "== $fs: trash files10000 into a trash of 100,000" >&2
    hyperfine --runs 3 --style basic --export-json "$json" \
      --prepare "rm -rf '$root/run' '$trash' && cp -al '$full' '$trash' && mkdir -p '$root/run' && cp -a '$root/templates/files10000' '$root/run/' && sync" \
      -n dustpan "'$dustpan' trash '$list'" \
      -n minimal "'$scratch/minimal_trash' '$list' '$trash'" >/dev/null
    row "$fs" "trash files10000 into 100,000" "$(median_of "$json" dustpan)" "-" "-" "$(median_of "$json" minimal)"
  fi

  # System calls per trashed item, from a single traced run of each.
  list=$root/lists/files10000
  for tool in dustpan minimal; do
    rm -rf "$root/run" "$trash" && mkdir -p "$root/run" && cp -a "$root/templates/files10000" "$root/run/"
    if [ "$tool" = dustpan ]; then cmd=("$dustpan" trash "$list"); else cmd=("$scratch/minimal_trash" "$list" "$trash"); fi
    strace -c -f -o "$scratch/strace-$tool" "${cmd[@]}" >/dev/null
    calls=$(awk '$NF == "total" { print $(NF-2) }' "$scratch/strace-$tool")
    echo "$fs: $tool makes $calls system calls for 10000 items: $(python3 -c "print('%.2f' % ($calls / 10000))") per item" >>"$scratch/syscalls"
  done
done

# Durable trashing: dustpan puts every record on the disk before its item moves, and every move
# before it answers; the minimal loop puts nothing on the disk. Each on a fresh image of ext4,
# xfs and btrfs behind a loop device, in the scratch folder. The 10-item case runs right after
# another program wrote 500 MB to a file of its own on the same file system, without a sync.
durable_table=$scratch/durable
printf '| file system | case | dustpan | minimal loop | dustpan / minimal | dustpan − minimal |\n|---|---|---|---|---|---|\n' >"$durable_table"

durable_row() {  # FS CASE JSON
  python3 - "$@" >>"$durable_table" <<'PY'
import json, sys
fs, case, path = sys.argv[1:]
medians = {r["command"]: r["median"] for r in json.load(open(path))["results"]}
d, m = medians["dustpan"], medians["minimal"]
print(f"| {fs} | {case} | {d * 1000:.1f} ms | {m * 1000:.1f} ms | {d / m:.2f}× | {(d - m) * 1000:+.1f} ms |")
PY
  tail -n 1 "$durable_table" >&2
}

make_image() {  # FS IMAGE
  case $1 in
    ext4) mkfs.ext4 -q -F "$2" ;;
    xfs) mkfs.xfs -q -f "$2" ;;
    btrfs) mkfs.btrfs -q -f "$2" >/dev/null ;;
  esac
}

if [ "$(id -u)" = 0 ]; then
  for fs in ext4 xfs btrfs; do
    root=$scratch/image-$fs
    mkdir -p "$root"
    truncate -s 3G "$scratch/$fs.img"
    make_image "$fs" "$scratch/$fs.img"
    mount -o loop "$scratch/$fs.img" "$root"
    export HOME=$root/home XDG_DATA_HOME=$root/home/.local/share
    trash=$XDG_DATA_HOME/Trash
    mkdir -p "$XDG_DATA_HOME" "$root/lists" "$root/templates"
    for n in 1 10 10000; do
      mkdir -p "$root/templates/files$n"
      (cd "$root/templates/files$n" && seq -f "file%06g.txt" 1 "$n" | xargs touch)
      make_list "$root" "files$n"
    done
    # The trash is there before the run, as it is for every run but a user's first: a run that
    # makes it also makes btrfs commit its whole transaction to sync the first record.
    fresh="rm -rf '$root/run' '$trash' '$root/other-program' && mkdir -p '$root/run' '$trash/files' '$trash/info'"
    for scenario in files10000 files1 files10; do
      list=$root/lists/$scenario
      prepare="$fresh && cp -a '$root/templates/$scenario' '$root/run/' && sync"
      case_name="durable trash ${scenario#files} files"
      case_runs=$runs
      if [ "$scenario" = files1 ]; then case_runs=$((runs * 6)); fi
      if [ "$scenario" = files10 ]; then
        prepare="$prepare && dd if=/dev/zero of='$root/other-program' bs=1M count=500 status=none"
        case_name="$case_name, 500 MB of another's unsynced"
      fi
      json=$scratch/durable-$fs-$scenario.json
      echo "== $fs image: $case_name" >&2
      # Without a shell: a run of a few milliseconds is below what hyperfine can tell a shell's
      # start from.
      hyperfine -N --runs "$case_runs" --style basic --export-json "$json" \
        --prepare "sh -c \"$prepare\"" \
        -n dustpan "'$dustpan' trash '$list'" \
        -n minimal "'$scratch/minimal_trash' '$list' '$trash'" >/dev/null
      durable_row "$fs image" "$case_name" "$json"
    done
    rm -rf "$root/run" "$root/other-program"
    umount "$root"
    rm -f "$scratch/$fs.img"
  done
else
  echo "note: the durable cases need root (loop-mounted images); skipped" >&2
fi

# Start-up: a run that ends in a usage error against a program that does nothing.
json=$scratch/startup.json
echo "== start-up" >&2
hyperfine -N -i --warmup 20 --runs 300 --style basic --export-json "$json" \
  -n dustpan "$dustpan" -n true /bin/true >/dev/null

echo
cat "$table"
echo
cat "$durable_table"
echo
[ -f "$scratch/syscalls" ] && cat "$scratch/syscalls"
python3 - "$json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print("start-up (usage error): dustpan %.2f ms, /bin/true %.2f ms: %.2f×" % (
    results["dustpan"] * 1000, results["true"] * 1000, results["dustpan"] / results["true"]))
PY
