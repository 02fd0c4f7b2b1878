// What a file is and where it is mounted, as statx tells them, and whether files share a mount.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace trash {

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

// For sets of files.
struct FileIdHash {
  std::size_t operator()(const FileId& id) const {
    return static_cast<std::size_t>(id.inode * 0x9E3779B97F4A7C15u ^ id.device);
  }
};

// The mount a file is on.
struct MountPlace {
  dev_t device;
  std::uint64_t mount_id;  // 0 when the kernel does not tell
};

FileId file_id_of(const struct statx& sx);
MountPlace mount_place_of(const struct statx& sx);

// Whether a and b are on one mount: the mount ids when both are told, else the devices. Devices
// alone say too little and too much: a bind mount of a file system shares its device but is
// another mount, and a btrfs subvolume has a device of its own but is no mount.
//
// The ids are the kernel's plain mount ids, which the mount table lists too, not the unique ones
// (STATX_MNT_ID_UNIQUE): an id is reused only once its mount is gone, and the mounts compared are
// in use meanwhile (a trash's own mount holds the trash code's descriptors).
bool same_mount(const MountPlace& a, const MountPlace& b);

// The device and inode of fd: 0, or the errno that kept them from being learned.
int file_id(int fd, FileId* id);

// statx that also learns the mount id (STATX_MNT_ID in the mask) on kernels before 5.8, whose
// statx does not give it, from a file handle. Without it, a bind mount of the same file system
// could not be told from the folder it is mounted on. Without STATX_MNT_ID in the mask, nothing
// could tell it. flags are statx's: AT_EMPTY_PATH, AT_SYMLINK_NOFOLLOW or 0. 0 or the errno.
int statx_with_mount_id(int dir, const char* path, int flags, unsigned mask, struct statx* out);

}  // namespace trash
