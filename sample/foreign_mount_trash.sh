# Sourced by every script here that runs "dustpan empty" (the demo, bench/compare.sh,
# bench/against.sh). Emptying empties every trash of the user on every mount, USB sticks and
# second disks too, and a throwaway HOME protects only the home trash; so such a script first
# asks this whether a per-mount trash of the user exists outside its own folder.

# Prints the first per-mount trash of this user whose mount is not inside the folder $1 (none
# when $1 is empty), or the reason it cannot tell; prints nothing when there is none.
foreign_mount_trash() {
  local own=${1:-} uid fields mount_point top trash
  uid=$(id -u)
  if [ ! -r /proc/self/mountinfo ]; then
    echo "(unknown: /proc/self/mountinfo cannot be read)"
    return
  fi
  while read -r -a fields; do
    # Mount points escape space, tab, newline and backslash as \ and three octal digits.
    mount_point=$(printf '%b' "${fields[4]//\\/\\0}")
    [[ -n $own && ($mount_point == "$own" || $mount_point == "$own"/*) ]] && continue
    top=${mount_point%/}
    for trash in "$top/.Trash-$uid" "$top/.Trash/$uid"; do
      if [[ -e $trash || -L $trash ]]; then
        echo "$trash"
        return
      fi
    done
  done </proc/self/mountinfo
}
