#include "platform/posix/trash/tree_steps.h"

#include <cerrno>
#include <string>

#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

bool within(const struct statx& sx, const MountPlace& bounds) {
  return same_mount(mount_place_of(sx), bounds);
}

// A folder of ours we may not read or search: opened without needing either, checked to be a
// folder of ours on the trash's own mount, given permission, and opened for reading through that
// same descriptor. The mode is changed through the descriptor's /proc entry, which leads to the
// object opened and never to whatever the name may lead to by now.
int open_granting_access(int dir, const char* name, const MountPlace& bounds, OwnedFd* fd) {
  OwnedFd path_fd;
  if (const int errno_value = open_at(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW, &path_fd);
      errno_value != 0) {
    return errno_value;
  }
  struct statx sx;
  if (const int errno_value =
          statx_with_mount_id(path_fd.get(), "", AT_EMPTY_PATH, kFolderFacts, &sx);
      errno_value != 0) {
    return errno_value;
  }
  if (!within(sx, bounds)) return EXDEV;  // not the trash's: its mode is not ours to change
  if (!S_ISDIR(sx.stx_mode) || sx.stx_uid != effective_uid()) return EACCES;
  const std::string self = "/proc/self/fd/" + std::to_string(path_fd.get());
  if (chmod_at(AT_FDCWD, self.c_str(), static_cast<mode_t>((sx.stx_mode & 07777) | 0700)) != 0 ||
      open_at(path_fd.get(), ".", O_RDONLY | O_DIRECTORY, fd) != 0) {
    return EACCES;
  }
  return 0;
}

}  // namespace

void make_accessible(int fd, const struct statx& sx) {
  if (sx.stx_uid == effective_uid() && (sx.stx_mode & 0700) != 0700) {
    chmod_fd(fd, static_cast<mode_t>((sx.stx_mode & 07777) | 0700));
  }
}

int open_for_walk(int dir, const char* name, const MountPlace& bounds, OwnedFd* fd, FileId* id) {
  int errno_value = open_at(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, fd);
  if (errno_value == EACCES) errno_value = open_granting_access(dir, name, bounds, fd);
  if (errno_value != 0) return errno_value;
  struct statx sx;
  errno_value = statx_with_mount_id(fd->get(), "", AT_EMPTY_PATH, kFolderFacts, &sx);
  // A mount point inside the trash: what is mounted there is not ours.
  if (errno_value == 0 && !within(sx, bounds)) errno_value = EXDEV;
  if (errno_value != 0) {
    fd->reset();
    return errno_value;
  }
  make_accessible(fd->get(), sx);
  *id = file_id_of(sx);
  return 0;
}

int climb(int fd, const FileId& expected, const MountPlace& bounds, OwnedFd* up) {
  OwnedFd parent;
  if (const int errno_value = open_at(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW, &parent);
      errno_value != 0) {
    return errno_value;
  }
  struct statx sx;
  if (const int errno_value =
          statx_with_mount_id(parent.get(), "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx);
      errno_value != 0) {
    return errno_value;
  }
  // The folder was moved while it was being emptied: where ".." leads is not where the walk
  // came from, and nothing there is the walk's to delete.
  if (file_id_of(sx) != expected || !within(sx, bounds)) return ESTALE;
  *up = std::move(parent);
  return 0;
}

int tree_left_the_trash(int fd, int trash_folder, const char* name, const FileId& top) {
  struct statx still;
  if (statx_at(trash_folder, name, AT_SYMLINK_NOFOLLOW, STATX_INO, &still) == 0 &&
      file_id_of(still) == top) {
    return 0;
  }
  struct statx here;
  const bool gone = statx_at(fd, "", AT_EMPTY_PATH, STATX_NLINK, &here) == 0 &&
                    (here.stx_mask & STATX_NLINK) && here.stx_nlink == 0;
  return gone ? ENOENT : ESTALE;
}

}  // namespace trash
