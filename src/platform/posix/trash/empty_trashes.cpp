// Emptying every trash of this user: the home trash and the per-mount trash of every mounted
// file system.
//
// Deleting is done only through descriptors: each folder is opened with O_NOFOLLOW, checked,
// and its entries removed relative to it, so a folder swapped for a symbolic link while this
// runs is never followed, and a folder on another mount (something mounted inside the trash)
// is never entered.
#include <dirent.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/trash/directory_reader.h"
#include "platform/posix/trash/mount_table.h"
#include "platform/posix/trash/system_calls.h"
#include "platform/posix/trash/trash.h"
#include "platform/posix/trash/trash_location.h"
#include "platform/posix/trash/trash_record.h"
#include "platform/posix/trash/user_dirs.h"

namespace trash {
namespace {

// Where the deletion may go: the trash's own mount.
struct Bounds {
  dev_t device;
  std::uint64_t mount_id;
};

class Emptier {
 public:
  void empty(const TrashDir& trash);
  bool removed_any() const { return removed_ > 0; }
  int first_errno() const { return first_errno_; }

 private:
  void note_error(int errno_value) {
    if (first_errno_ == 0) first_errno_ = errno_value;
  }
  int remove_entry(int dir, const char* name, unsigned char type, const Bounds& bounds);
  int remove_folder(int dir, const char* name, const Bounds& bounds);
  void remove_orphan_records(const TrashDir& trash);

  std::size_t removed_ = 0;
  int first_errno_ = 0;
};

// Gives the owner read, write and search permission on a folder of theirs that lacks it, so
// that what is inside can be listed and removed.
void make_accessible(int fd) {
  struct stat st;
  if (sys.fstatat(fd, "", &st, AT_EMPTY_PATH) != 0) return;
  if (st.st_uid == sys.geteuid() && (st.st_mode & 0700) != 0700) {
    sys.fchmod(fd, (st.st_mode & 07777) | 0700);
  }
}

// Returns 0 or the errno that kept the entry in place.
int Emptier::remove_entry(int dir, const char* name, unsigned char type, const Bounds& bounds) {
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (sys.fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
  }
  if (type != DT_DIR) {
    if (sys.unlinkat(dir, name, 0) == 0 || errno == ENOENT) return 0;
    if (errno != EISDIR) return errno;  // it became a folder meanwhile: remove it as one
  }
  return remove_folder(dir, name, bounds);
}

int Emptier::remove_folder(int dir, const char* name, const Bounds& bounds) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
  int fd = open_at(dir, name, kFlags);
  if (fd < 0 && errno == EACCES) {
    // A folder of ours without read or search permission: open it up, but only once it is
    // known to be a folder (never a link) owned by us.
    struct stat st;
    if (sys.fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == sys.geteuid() && sys.fchmodat(dir, name, (st.st_mode & 07777) | 0700) == 0) {
      fd = open_at(dir, name, kFlags);
    } else {
      errno = EACCES;
    }
  }
  if (fd < 0) {
    // No longer a folder (swapped for a link or a file): remove the entry itself.
    if (errno == ELOOP || errno == ENOTDIR) {
      return sys.unlinkat(dir, name, 0) == 0 || errno == ENOENT ? 0 : errno;
    }
    return errno == ENOENT ? 0 : errno;
  }
  struct statx sx;
  if (sys.statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0) {
    const int errno_value = errno;
    sys.close(fd);
    return errno_value;
  }
  const bool same_mount =
      makedev(sx.stx_dev_major, sx.stx_dev_minor) == bounds.device &&
      (!(sx.stx_mask & STATX_MNT_ID) || bounds.mount_id == 0 || sx.stx_mnt_id == bounds.mount_id);
  if (!same_mount) {  // a mount point inside the trash: what is mounted there is not ours
    sys.close(fd);
    return EXDEV;
  }
  make_accessible(fd);
  int first = 0;
  {
    DirectoryReader reader(fd);
    const char* child;
    unsigned char type;
    while (reader.next(&child, &type)) {
      const int errno_value = remove_entry(fd, child, type, bounds);
      if (errno_value != 0 && first == 0) first = errno_value;
    }
    if (reader.error() != 0 && first == 0) first = reader.error();
  }
  sys.close(fd);
  if (first != 0) return first;
  return sys.unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

void Emptier::empty(const TrashDir& trash) {
  const Bounds bounds{trash.id.device, trash.mount_id};
  make_accessible(trash.files);
  make_accessible(trash.info);
  {
    // Each item first, then its record: a record is removed only once its item is gone.
    DirectoryReader reader(trash.files);
    const char* name;
    unsigned char type;
    while (reader.next(&name, &type)) {
      const int errno_value = remove_entry(trash.files, name, type, bounds);
      if (errno_value != 0) {
        note_error(errno_value);
        continue;
      }
      ++removed_;
      const std::string record = std::string(name) + ".trashinfo";
      if (sys.unlinkat(trash.info, record.c_str(), 0) != 0 && errno != ENOENT) note_error(errno);
    }
    if (reader.error() != 0) note_error(reader.error());
  }
  remove_orphan_records(trash);
  if (sys.unlinkat(trash.root, "directorysizes", 0) == 0) {
    ++removed_;
  } else if (errno != ENOENT) {
    note_error(errno);
  }
}

// Records whose item is gone: left by a run that was stopped between the two steps, or by
// another tool.
void Emptier::remove_orphan_records(const TrashDir& trash) {
  const int fd = open_at(trash.info, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    note_error(errno);
    return;
  }
  DirectoryReader reader(fd);
  const char* entry;
  unsigned char type;
  while (reader.next(&entry, &type)) {
    std::string_view item_name;
    if (!item_of_record(entry, &item_name)) continue;
    const std::string item(item_name);
    struct stat st;
    if (sys.fstatat(trash.files, item.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (errno != ENOENT) continue;
    if (sys.unlinkat(trash.info, entry, 0) == 0) {
      ++removed_;
    } else if (errno != ENOENT) {
      note_error(errno);
    }
  }
  if (reader.error() != 0) note_error(reader.error());
  sys.close(fd);
}

// Every trash of this user, each once even when its file system is mounted more than once. A
// trash of ours that cannot be opened, or a mount table that cannot be read, is reported
// through *first_errno.
std::vector<std::unique_ptr<TrashDir>> find_trashes(int* first_errno) {
  std::vector<std::unique_ptr<TrashDir>> trashes;
  auto home = std::make_unique<TrashDir>();
  const TrashOpen opened = open_home_trash(data_home(), false, home.get());
  if (opened.state == TrashState::kReady) {
    trashes.push_back(std::move(home));
  } else if (opened.state == TrashState::kFailed && *first_errno == 0) {
    *first_errno = opened.errno_value;
  }
  std::vector<Mount> mounts;
  if (const int errno_value = read_mount_table(&mounts); errno_value != 0 && *first_errno == 0) {
    *first_errno = errno_value;
  }
  for (const Mount& mount : mounts) {
    if (is_pseudo_file_system(mount.fs_type)) continue;
    std::vector<std::unique_ptr<TrashDir>> found;
    const int errno_value = open_existing_mount_trashes(mount.mount_point, &found);
    if (errno_value != 0 && *first_errno == 0) *first_errno = errno_value;
    for (auto& trash : found) {
      bool seen = false;
      for (const auto& known : trashes) seen = seen || known->id == trash->id;
      if (!seen) trashes.push_back(std::move(trash));
    }
  }
  return trashes;
}

}  // namespace

EmptyOutcome empty_every_trash() {
  int open_errno = 0;
  Emptier emptier;
  for (const auto& trash : find_trashes(&open_errno)) emptier.empty(*trash);
  // What could not be emptied weighs more than what could not be opened.
  return {emptier.first_errno() != 0 ? emptier.first_errno() : open_errno, emptier.removed_any()};
}

}  // namespace trash
