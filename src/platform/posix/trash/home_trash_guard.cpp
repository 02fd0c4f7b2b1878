#include "platform/posix/trash/home_trash_guard.h"

#include <cerrno>

#include "platform/posix/trash/errno_policy.h"
#include "platform/posix/trash/system_calls.h"

namespace trash {

int home_trash_place(const std::string& data_home, MountPlace* place) {
  std::string probe = data_home + "/Trash";
  // A link named Trash is no trash; the trash would be made where the link is.
  int flags = AT_SYMLINK_NOFOLLOW;
  struct statx sx;
  for (;;) {
    const int errno_value = statx_with_mount_id(AT_FDCWD, probe.c_str(), flags, STATX_MNT_ID, &sx);
    if (errno_value == 0) break;
    const std::size_t slash = probe.rfind('/');
    if (errno_to_report(Purpose::kTrashing, Place::kHomeTrashLookup, errno_value) != 0 ||
        probe == "/" || slash == std::string::npos) {
      return errno_value;
    }
    probe.resize(slash == 0 ? 1 : slash);
    flags = 0;
  }
  *place = mount_place_of(sx);
  return 0;
}

int home_trash_holders(const std::string& data_home, std::vector<FileId>* holders) {
  holders->clear();
  if (data_home.empty()) return 0;
  const std::string trash = data_home + "/Trash";
  OwnedFd fd;
  if (const int errno_value =
          open_at(AT_FDCWD, trash.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW, &fd);
      errno_value != 0) {
    // No home trash this user can reach: nothing holds it.
    return errno_to_report(Purpose::kTrashing, Place::kHomeTrashLookup, errno_value);
  }
  return folders_holding(fd.get(), holders);
}

int folders_holding(int folder, std::vector<FileId>* holders) {
  holders->clear();
  OwnedFd fd;
  if (const int errno_value = open_at(folder, ".", O_PATH | O_DIRECTORY, &fd); errno_value != 0) {
    return errno_value;
  }
  // Bounded: a path cannot be deeper than this and still be opened by name.
  for (int depth = 0; depth < 2048; ++depth) {
    FileId id;
    if (const int errno_value = file_id(fd.get(), &id); errno_value != 0) return errno_value;
    if (!holders->empty() && holders->back() == id) break;  // ".." of the root is the root
    holders->push_back(id);
    OwnedFd up;
    if (const int errno_value = open_at(fd.get(), "..", O_PATH | O_DIRECTORY, &up);
        errno_value != 0) {
      return errno_value;
    }
    fd = std::move(up);
  }
  return 0;
}

}  // namespace trash
