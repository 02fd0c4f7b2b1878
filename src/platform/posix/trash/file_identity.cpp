/*
 * Learns a file's device, inode and mount from statx or fstat, and compares mounts.
 * statx_with_mount_id fills in the mount id where statx leaves it out, so that mount_place_of and
 * same_mount can tell a bind mount from the folder it is mounted on.
 */
#include "platform/posix/trash/file_identity.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/posix/trash/system_calls.h"

namespace trash {

FileId file_id_of(const struct statx& sx) {
  return {makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
}

MountPlace mount_place_of(const struct statx& sx) {
  return {makedev(sx.stx_dev_major, sx.stx_dev_minor),
          (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0};
}

bool same_mount(const MountPlace& a, const MountPlace& b) {
  // Ids win only when both are known: a 0 on either side falls back to comparing devices.
  if (a.mount_id != 0 && b.mount_id != 0) return a.mount_id == b.mount_id;
  return a.device == b.device;
}

int file_id(int fd, FileId* id) {
  struct stat st;
  if (const int errno_value = stat_at(fd, "", AT_EMPTY_PATH, &st); errno_value != 0) {
    return errno_value;
  }
  *id = {st.st_dev, st.st_ino};
  return 0;
}

int statx_with_mount_id(int dir, const char* path, int flags, unsigned mask, struct statx* out) {
  if (const int errno_value = statx_at(dir, path, flags, mask | STATX_MNT_ID, out);
      errno_value != 0) {
    return errno_value;
  }
  if (out->stx_mask & STATX_MNT_ID) return 0;
  // A handle of no bytes is too small (EOVERFLOW), but the mount id comes back all the same.
  struct file_handle handle {};
  int mount_id = 0;
  // Turns statx's flags into the handle lookup's so both look at the same file: AT_EMPTY_PATH is
  // kept, no-follow becomes 0, and the default becomes AT_SYMLINK_FOLLOW.
  const int handle_flags = (flags & AT_EMPTY_PATH)         ? AT_EMPTY_PATH
                           : (flags & AT_SYMLINK_NOFOLLOW) ? 0
                                                           : AT_SYMLINK_FOLLOW;
  if (const int errno_value = handle_at(dir, path, &handle, &mount_id, handle_flags);
      errno_value == 0 || errno_value == EOVERFLOW) {
    out->stx_mnt_id = static_cast<std::uint64_t>(mount_id);
    out->stx_mask |= STATX_MNT_ID;
  }
  // A failed handle lookup still returns 0: the mask then lacks STATX_MNT_ID, so mount_place_of
  // gives id 0 and same_mount compares devices.
  return 0;
}

}  // namespace trash
