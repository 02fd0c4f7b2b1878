// The mounts this process sees, from /proc/self/mountinfo: where each file system's own trash
// lives, which mounts the desktop shows a trash for, and which must never be looked into.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trash {

struct Mount {
  std::uint64_t id;
  dev_t device;
  std::string root;         // the folder of the file system mounted here: "/" for its top
  std::string mount_point;  // unescaped, like root and source
  std::string fs_type;
  std::string source;      // the device or what stands for one ("/dev/sdb1", "none", "host:/path")
  bool read_only = false;  // this mount, whatever other mounts of its file system are
};

// Reads the table into *mounts. Returns 0, or the errno that kept it from being read (ENOSYS:
// there is no /proc): without it no per-mount trash can be found, which is a failure to report,
// not an empty machine.
int read_mount_table(std::vector<Mount>* mounts);

// Parses mountinfo text; lines that do not parse are skipped. Touches nothing, so that tests can
// read the table as the trash code reads it, from text they read themselves.
std::vector<Mount> parse_mount_table(std::string_view text);

// Kernel and virtual file systems (proc, sysfs, cgroup, devpts, ...) hold no user files and get
// no trash; autofs is listed too, since touching its mount points can block on a mount.
bool is_pseudo_file_system(const std::string& fs_type);

// Whether the desktop counts the mount as a part of the system rather than a drive of the user's:
// GLib's rules (gio/gunixmounts.c), which its file manager follows in showing a mount's trash and
// gio in trashing there. Kernel and virtual file systems, tmpfs, overlays and cluster file
// systems; the sources "none" and "/dev/loop"; the folders of the system (/, /home, /mnt, /tmp,
// /var, ...) and anything below /dev, /proc and /sys; and a folder of a file system mounted on
// its own (a bind mount of a folder, a btrfs subvolume mounted by name). Pseudo file systems are
// system-internal too.
bool is_system_internal(const Mount& mount);

// The entry with this mount id, or null.
const Mount* find_mount(const std::vector<Mount>& mounts, std::uint64_t id);

}  // namespace trash
