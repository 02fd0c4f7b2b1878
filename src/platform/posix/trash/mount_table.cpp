#include "platform/posix/trash/mount_table.h"

#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/posix/trash/kernel_files.h"

namespace trash {
namespace {

// Mount points escape space, tab, newline and backslash as three octal digits.
std::string unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        out +=
            static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<std::string_view> split_fields(std::string_view line, char delimiter = ' ') {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t end = line.find(delimiter, start);
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    if (stop > start) fields.push_back(line.substr(start, stop - start));
    start = stop + 1;
  }
  return fields;
}

// Whether a mount's own options (not its file system's) make it read-only.
bool is_read_only(std::string_view mount_options) {
  for (const std::string_view option : split_fields(mount_options, ',')) {
    if (option == "ro") return true;
  }
  return false;
}

bool is_listed(std::string_view value, std::span<const std::string_view> list) {
  for (std::string_view listed : list) {
    if (value == listed) return true;
  }
  return false;
}

// GLib's lists, as its file manager and gio apply them: file systems that only the system uses,
// sources that are no drive, and the folders of the system (GLib adds its configured state
// folders, /var and /run on Debian).
constexpr std::string_view kSystemFileSystems[] = {
    // Kernel and virtual, in memory, overlays, and shared by a cluster or over a network.
    "adfs",        "afs",       "auto",        "autofs",
    "autofs4",     "cgroup",    "cgroup2",     "configfs",
    "cxfs",        "debugfs",   "devfs",       "devpts",
    "devtmpfs",    "ecryptfs",  "fdescfs",     "fuse.gvfsd-fuse",
    "fuse.portal", "fusectl",   "gfs",         "gfs2",
    "gpfs",        "hugetlbfs", "kernfs",      "linprocfs",
    "linsysfs",    "lustre",    "lustre_lite", "mfs",
    "mqueue",      "ncpfs",     "nfsd",        "nullfs",
    "ocfs2",       "overlay",   "proc",        "procfs",
    "pstore",      "ptyfs",     "rootfs",      "rpc_pipefs",
    "securityfs",  "selinuxfs", "sysfs",       "tmpfs",
    "usbfs"};
constexpr std::string_view kSystemSources[] = {"/dev/loop", "/dev/vn", "devpts",
                                               "nfsd",      "none",    "sunrpc"};
constexpr std::string_view kSystemFolders[] = {
    // The folders of the file system hierarchy and the system's own below them.
    "/",
    "/bin",
    "/boot",
    "/compat/linux/proc",
    "/compat/linux/sys",
    "/dev",
    "/etc",
    "/home",
    "/lib",
    "/lib64",
    "/libexec",
    "/live/cow",
    "/live/image",
    "/media",
    "/mnt",
    "/net",
    "/opt",
    "/proc",
    "/rescue",
    "/root",
    "/run",
    "/sbin",
    "/srv",
    "/sys",
    "/tmp",
    "/usr",
    "/usr/X11R6",
    "/usr/local",
    "/usr/obj",
    "/usr/ports",
    "/usr/src",
    "/usr/xobj",
    "/var",
    "/var/crash",
    "/var/local",
    "/var/log",
    "/var/log/audit",
    "/var/mail",
    "/var/run",
    "/var/tmp"};

bool is_system_folder(std::string_view mount_point) {
  if (is_listed(mount_point, kSystemFolders)) return true;
  for (std::string_view below : {"/dev/", "/proc/", "/sys/"}) {
    if (mount_point.starts_with(below)) return true;
  }
  return mount_point.ends_with("/.gvfs");
}

}  // namespace

int read_mount_table(std::vector<Mount>* mounts) {
  std::string text;
  const int errno_value = read_kernel_file("/proc/self/mountinfo", &text);
  // No /proc (a chroot, a minimal sandbox): this system does not tell what is mounted, which is
  // no item or trash that is missing.
  if (errno_value == ENOENT) return ENOSYS;
  if (errno_value != 0) return errno_value;
  *mounts = parse_mount_table(text);
  return 0;
}

std::vector<Mount> parse_mount_table(std::string_view text) {
  std::vector<Mount> mounts;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // id parent major:minor root mount-point options [optional...] - fs-type source options
    const std::vector<std::string_view> fields = split_fields(line);
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (fields.size() < 6 || separator + 1 >= fields.size()) continue;
    const std::string device(fields[2]);
    const std::size_t colon = device.find(':');
    if (colon == std::string::npos) continue;
    Mount mount;
    mount.id = std::strtoull(std::string(fields[0]).c_str(), nullptr, 10);
    const auto major = static_cast<unsigned>(std::strtoul(device.c_str(), nullptr, 10));
    const auto minor = static_cast<unsigned>(std::strtoul(device.c_str() + colon + 1, nullptr, 10));
    mount.device = makedev(major, minor);
    mount.root = unescape(fields[3]);
    mount.mount_point = unescape(fields[4]);
    mount.fs_type = std::string(fields[separator + 1]);
    mount.read_only = is_read_only(fields[5]);
    if (separator + 2 < fields.size()) mount.source = unescape(fields[separator + 2]);
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

bool is_pseudo_file_system(const std::string& fs_type) {
  static constexpr std::string_view kPseudo[] = {
      "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
      "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
      "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};
  for (std::string_view pseudo : kPseudo) {
    if (fs_type == pseudo) return true;
  }
  return false;
}

bool is_system_internal(const Mount& mount) {
  return is_pseudo_file_system(mount.fs_type) || is_listed(mount.fs_type, kSystemFileSystems) ||
         is_listed(mount.source, kSystemSources) || is_system_folder(mount.mount_point) ||
         mount.root != "/";
}

const Mount* find_mount(const std::vector<Mount>& mounts, std::uint64_t id) {
  for (const Mount& mount : mounts) {
    if (mount.id == id) return &mount;
  }
  return nullptr;
}

}  // namespace trash
