#include "platform/posix/trash/home_trash_guard.h"

#include <cerrno>

#include "platform/posix/trash/errno_policy.h"
#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

// Adds folder and every folder above it up to the root to *holders, walking "..". 0, or the
// errno that kept them from being learned.
int add_folders_holding(int folder, std::vector<FileId>* holders) {
  OwnedFd fd;
  if (const int errno_value = open_at(folder, ".", O_PATH | O_DIRECTORY, &fd); errno_value != 0) {
    return errno_value;
  }
  FileId last{};
  // Bounded: a path cannot be deeper than this and still be opened by name.
  for (int depth = 0; depth < 2048; ++depth) {
    FileId id;
    if (const int errno_value = file_id(fd.get(), &id); errno_value != 0) return errno_value;
    if (depth > 0 && last == id) break;  // ".." of the root is the root
    holders->push_back(id);
    last = id;
    OwnedFd up;
    if (const int errno_value = open_at(fd.get(), "..", O_PATH | O_DIRECTORY, &up);
        errno_value != 0) {
      return errno_value;
    }
    fd = std::move(up);
  }
  return 0;
}

// What holds a home trash that is a symbolic link, link, in the data home folder: the folders
// holding the link, the link, and the folders holding target, the folder it leads to (-1: none).
int add_link_holders(int folder, const FileId& link, int target, std::vector<FileId>* holders) {
  if (const int errno_value = add_folders_holding(folder, holders); errno_value != 0) {
    return errno_value;
  }
  holders->push_back(link);
  return target < 0 ? 0 : add_folders_holding(target, holders);
}

}  // namespace

int home_trash_places(const std::string& data_home, std::vector<MountPlace>* places) {
  places->clear();
  std::string probe = data_home + "/Trash";
  // A link named Trash is in a mount of its own that the home trash takes nothing from: the
  // trash would be made where the link is.
  int flags = AT_SYMLINK_NOFOLLOW;
  struct statx sx;
  for (;;) {
    const int errno_value =
        statx_with_mount_id(AT_FDCWD, probe.c_str(), flags, STATX_TYPE | STATX_MNT_ID, &sx);
    if (errno_value == 0) break;
    const std::size_t slash = probe.rfind('/');
    if (errno_to_report(Purpose::kTrashing, Place::kHomeTrashLookup, errno_value) != 0 ||
        probe == "/" || slash == std::string::npos) {
      return errno_value;
    }
    probe.resize(slash == 0 ? 1 : slash);
    flags = 0;
  }
  places->push_back(mount_place_of(sx));
  if (flags != AT_SYMLINK_NOFOLLOW || !S_ISLNK(sx.stx_mode)) return 0;
  // Where the link leads, when it leads anywhere: the home trash is there.
  if (statx_with_mount_id(AT_FDCWD, probe.c_str(), 0, STATX_TYPE | STATX_MNT_ID, &sx) == 0 &&
      S_ISDIR(sx.stx_mode)) {
    places->push_back(mount_place_of(sx));
  }
  return 0;
}

int home_trash_holders(const std::string& data_home, std::vector<FileId>* holders) {
  holders->clear();
  if (data_home.empty()) return 0;
  OwnedFd folder;
  if (const int errno_value = open_at(AT_FDCWD, data_home.c_str(), O_PATH | O_DIRECTORY, &folder);
      errno_value != 0) {
    // No home trash this user can reach: nothing holds it.
    return errno_to_report(Purpose::kTrashing, Place::kHomeTrashLookup, errno_value);
  }
  struct statx sx;
  if (const int errno_value =
          statx_at(folder.get(), "Trash", AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &sx);
      errno_value != 0) {
    return errno_to_report(Purpose::kTrashing, Place::kHomeTrashLookup, errno_value);
  }
  if (S_ISLNK(sx.stx_mode)) {
    // Leading nowhere this user can reach, it holds nothing beyond itself.
    OwnedFd target;
    open_at(folder.get(), "Trash", O_PATH | O_DIRECTORY, &target);
    return add_link_holders(folder.get(), file_id_of(sx), target.get(), holders);
  }
  if (!S_ISDIR(sx.stx_mode)) return 0;
  OwnedFd trash;
  if (const int errno_value =
          open_at(folder.get(), "Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW, &trash);
      errno_value != 0) {
    return errno_to_report(Purpose::kTrashing, Place::kHomeTrashLookup, errno_value);
  }
  return add_folders_holding(trash.get(), holders);
}

int trash_holders(const TrashDir& trash, std::vector<FileId>* holders) {
  holders->clear();
  if (trash.link)
    return add_link_holders(trash.parent.get(), *trash.link, trash.root.get(), holders);
  return add_folders_holding(trash.root.get(), holders);
}

}  // namespace trash
