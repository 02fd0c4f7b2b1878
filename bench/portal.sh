#!/usr/bin/env bash
# The cost per item of trashing through the desktop's Trash portal: dustpan with
# GIO_USE_PORTALS=1 on a private session bus (dbus-run-session) that activates Debian's
# xdg-desktop-portal, in a throwaway home, as the user nobody when started as root.
#
#   bench/portal.sh [DUSTPAN] [ITEMS] [RUNS]
#
# Each run trashes ITEMS fresh files in one dustpan run, and one file in another, with the
# portal already started; it prints both times and the cost per item of the large run.
# Needs: dbus-run-session (dbus-daemon), xdg-desktop-portal, setpriv (util-linux) when root.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
dustpan=$(realpath "${1:-$repo/build/release/src/dustpan}")
items=${2:-1000}
runs=${3:-5}
[ -x /usr/libexec/xdg-desktop-portal ] || {
  echo "portal.sh: xdg-desktop-portal is missing (apt-get install xdg-desktop-portal)" >&2
  exit 1
}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
mkdir -m 700 "$root/home" "$root/runtime"
cp "$dustpan" "$root/dustpan"
cat >"$root/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# Runs inside the session bus, as the measured user.
set -euo pipefail
root=$1 items=$2 runs=$3
ms_since() { echo "($EPOCHREALTIME - $1) * 1000" | bc -l; }
make_files() {  # COUNT LIST
  rm -rf "$root/work" && mkdir "$root/work" && : >"$2"
  for ((i = 0; i < $1; i++)); do : >"$root/work/file $i" && echo "$root/work/file $i" >>"$2"; done
}
make_files 1 "$root/one.txt"
"$root/dustpan" trash "$root/one.txt" >/dev/null  # starts the portal
printf '%-5s %12s %12s %14s\n' run "$items items" "1 item" "per item"
for ((run = 1; run <= runs; run++)); do
  make_files "$items" "$root/many.txt"
  start=$EPOCHREALTIME
  line=$("$root/dustpan" trash "$root/many.txt")
  many=$(ms_since "$start")
  [ "$line" = "ok 0" ] || { echo "unexpected: $line" >&2; exit 1; }
  make_files 1 "$root/one.txt"
  start=$EPOCHREALTIME
  "$root/dustpan" trash "$root/one.txt" >/dev/null
  one=$(ms_since "$start")
  printf '%-5s %9.1f ms %9.2f ms %11.3f ms\n' "$run" "$many" "$one" "$(echo "$many / $items" | bc -l)"
done
INSIDE
chmod 755 "$root/inside.sh"

as_user=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody:nogroup "$root"
  # In a mount namespace of its own: the document portal, started beside the Trash portal,
  # mounts a FUSE file system in the runtime folder.
  as_user=(unshare --mount --propagation private -- setpriv --reuid=nobody --regid=nogroup
    --clear-groups --)
fi
"${as_user[@]}" env -i HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" PATH=/usr/bin:/bin \
  GIO_USE_PORTALS=1 dbus-run-session -- "$root/inside.sh" "$root" "$items" "$runs" 2>/dev/null
