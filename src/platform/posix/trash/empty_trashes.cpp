// Emptying every trash of this user: the home trash and the per-mount trash of every mounted
// file system.
//
// Deleting is done only through descriptors: each folder is opened with O_NOFOLLOW, checked to
// be on the trash's own mount, and its entries are removed relative to it, so a folder swapped
// for a symbolic link while this runs is never followed, and a folder on another mount
// (something mounted inside the trash) is never entered.
//
// A tree of any depth goes with a constant number of descriptors and a constant stack. The walk
// holds only the folder it is in: it goes down by name, and climbs back through "..", checking
// that it arrived in the folder it left (device and inode); a folder moved meanwhile stops the
// walk. Per level it remembers only that identity and where to go on reading.
#include <dirent.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/posix/trash/directory_reader.h"
#include "platform/posix/trash/mount_table.h"
#include "platform/posix/trash/record_lock.h"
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
  std::uint64_t mount_id;  // 0 when the kernel does not tell
};

// A folder the walk went down from.
struct Level {
  FileId id;
  off_t resume;    // where the entry it went into begins: reading on there meets it again
  bool descended;  // this pass over the folder went down at least once
  bool kept;       // something below it stays
};

enum class Removal {
  kRemoved,      // by this call
  kAlreadyGone,  // by someone else, after it was listed: no failure
  kKept,         // errno says why
  kHasItems,     // a folder with something in it
};

struct Attempt {
  Removal removal;
  int errno_value = 0;
};

bool within(const struct statx& sx, const Bounds& bounds) {
  return makedev(sx.stx_dev_major, sx.stx_dev_minor) == bounds.device &&
         (!(sx.stx_mask & STATX_MNT_ID) || bounds.mount_id == 0 ||
          sx.stx_mnt_id == bounds.mount_id);
}

constexpr unsigned kFolderFacts = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MNT_ID;

// Gives the owner read, write and search permission on a folder of theirs that lacks it, so
// that what is inside can be listed and removed.
void make_accessible(int fd, const struct statx& sx) {
  if (sx.stx_uid == sys.geteuid() && (sx.stx_mode & 0700) != 0700) {
    sys.fchmod(fd, static_cast<mode_t>((sx.stx_mode & 07777) | 0700));
  }
}

// A folder of ours we may not read or search: opened without needing either, checked to be a
// folder of ours, given permission, and opened for reading through that same descriptor. The
// mode is changed through the descriptor's /proc entry, which leads to the object opened and
// never to whatever the name may lead to by now.
int open_granting_access(int dir, const char* name) {
  const int path_fd = open_at(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (path_fd < 0) return -1;
  struct statx sx;
  int fd = -1;
  if (sys.statx(path_fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_UID, &sx) == 0 &&
      S_ISDIR(sx.stx_mode) && sx.stx_uid == sys.geteuid()) {
    const std::string self = "/proc/self/fd/" + std::to_string(path_fd);
    if (sys.fchmodat(AT_FDCWD, self.c_str(), static_cast<mode_t>((sx.stx_mode & 07777) | 0700)) ==
        0) {
      fd = open_at(path_fd, ".", O_RDONLY | O_DIRECTORY);
    }
  }
  sys.close(path_fd);
  if (fd < 0) errno = EACCES;
  return fd;
}

// Opens name in dir for the walk: a real folder on the trash's mount, made listable. Returns
// the descriptor and its identity, or -1 with errno set.
int open_for_walk(int dir, const char* name, const Bounds& bounds, FileId* id) {
  int fd = open_at(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0 && errno == EACCES) fd = open_granting_access(dir, name);
  if (fd < 0) return -1;
  struct statx sx;
  if (sys.statx(fd, "", AT_EMPTY_PATH, kFolderFacts, &sx) != 0) {
    const int errno_value = errno;
    sys.close(fd);
    errno = errno_value;
    return -1;
  }
  if (!within(sx, bounds)) {  // a mount point inside the trash: what is mounted there is not ours
    sys.close(fd);
    errno = EXDEV;
    return -1;
  }
  make_accessible(fd, sx);
  *id = {makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
  return fd;
}

// Climbs from the folder fd to its parent, which must be the folder `expected`. Returns the
// parent's descriptor, or -1 with errno set.
int climb(int fd, const FileId& expected, const Bounds& bounds) {
  const int up = open_at(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (up < 0) return -1;
  struct statx sx;
  if (sys.statx(up, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx) != 0) {
    const int errno_value = errno;
    sys.close(up);
    errno = errno_value;
    return -1;
  }
  const FileId arrived{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
  if (arrived != expected || !within(sx, bounds)) {
    // The folder was moved while it was being emptied: where ".." leads is not where the walk
    // came from, and nothing there is the walk's to delete.
    sys.close(up);
    errno = ESTALE;
    return -1;
  }
  return up;
}

// Unlinks an entry that is not a folder (EISDIR: it is one).
Attempt unlink_entry(int dir, const char* name) {
  if (sys.unlinkat(dir, name, 0) == 0) return {Removal::kRemoved};
  if (errno == ENOENT) return {Removal::kAlreadyGone};
  return {Removal::kKept, errno};
}

// Removes an entry that needs no walk: anything but a folder, and an empty folder.
Attempt remove_simply(int dir, const char* name, unsigned char type) {
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (sys.fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Attempt{Removal::kAlreadyGone} : Attempt{Removal::kKept, errno};
    }
    type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
  }
  if (type != DT_DIR) {
    if (const Attempt unlinked = unlink_entry(dir, name); unlinked.errno_value != EISDIR) {
      return unlinked;
    }
  }
  if (sys.unlinkat(dir, name, AT_REMOVEDIR) == 0) return {Removal::kRemoved};
  switch (errno) {
    case ENOENT:
      return {Removal::kAlreadyGone};
    case ENOTEMPTY:
    case EEXIST:
    case EBUSY:  // a mount point: the walk finds out whose it is
      return {Removal::kHasItems};
    case ENOTDIR:  // no longer a folder (swapped for a link or a file): the entry itself goes
      return unlink_entry(dir, name);
    default:
      return {Removal::kKept, errno};
  }
}

class Emptier {
 public:
  Emptier() : walk_reader_(-1) {}
  void empty(const TrashDir& trash);
  void note_error(int errno_value) {
    if (first_errno_ == 0) first_errno_ = errno_value;
  }
  bool removed_any() const { return removed_ > 0; }
  int first_errno() const { return first_errno_; }

 private:
  Attempt remove_tree(int parent, const char* name, unsigned char type, const Bounds& bounds);
  Attempt walk(int parent, const char* name, int fd, FileId id, const Bounds& bounds);
  void remove_orphan_records(const TrashDir& trash);

  DirectoryReader walk_reader_;  // one buffer, for whichever folder the walk is in
  std::size_t removed_ = 0;
  int first_errno_ = 0;
};

// Removes the entry name of parent with everything below it.
Attempt Emptier::remove_tree(int parent, const char* name, unsigned char type,
                             const Bounds& bounds) {
  const Attempt attempt = remove_simply(parent, name, type);
  if (attempt.removal != Removal::kHasItems) return attempt;
  FileId id;
  const int fd = open_for_walk(parent, name, bounds, &id);
  if (fd >= 0) return walk(parent, name, fd, id, bounds);
  if (errno == ENOENT) return {Removal::kAlreadyGone};
  if (errno == ELOOP || errno == ENOTDIR) return unlink_entry(parent, name);  // swapped meanwhile
  return {Removal::kKept, errno};
}

// Empties the folder fd (the entry name of parent, identity id) and everything below it, then
// removes it.
Attempt Emptier::walk(int parent, const char* name, int fd, FileId id, const Bounds& bounds) {
  std::vector<Level> above;                // from the top folder down to the current one's parent
  std::unordered_set<ino_t> kept_folders;  // folders below that keep something: not entered again
  Level here{id, 0, false, false};
  int first_errno = 0;
  auto keep = [&](int errno_value) {
    here.kept = true;
    if (first_errno == 0) first_errno = errno_value;
  };
  walk_reader_.restart(fd, 0);
  for (;;) {
    const char* child;
    unsigned char type;
    bool went_down = false;
    while (walk_reader_.next(&child, &type)) {
      const Attempt attempt = remove_simply(fd, child, type);
      if (attempt.removal == Removal::kRemoved || attempt.removal == Removal::kAlreadyGone) {
        continue;
      }
      if (attempt.removal == Removal::kKept) {
        keep(attempt.errno_value);
        continue;
      }
      if (kept_folders.count(walk_reader_.inode()) != 0) continue;
      FileId child_id;
      const int child_fd = open_for_walk(fd, child, bounds, &child_id);
      if (child_fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {  // swapped for a link or a file meanwhile
          const Attempt unlinked = unlink_entry(fd, child);
          if (unlinked.removal != Removal::kKept) continue;
          errno = unlinked.errno_value;
        }
        if (errno == ENOENT) continue;
        keep(errno);
        kept_folders.insert(walk_reader_.inode());
        continue;
      }
      here.resume = walk_reader_.position();
      here.descended = true;
      above.push_back(here);
      here = Level{child_id, 0, false, false};
      sys.close(fd);
      fd = child_fd;
      walk_reader_.restart(fd, 0);
      went_down = true;
      break;
    }
    if (went_down) continue;
    if (walk_reader_.error() != 0) keep(walk_reader_.error());
    // A file system whose reading positions shift as entries go may have skipped some after
    // a climb: one more pass from the start finds them.
    if (here.descended) {
      here.descended = false;
      walk_reader_.restart(fd, 0);
      continue;
    }
    if (above.empty()) break;
    const int up = climb(fd, above.back().id, bounds);
    if (up < 0) {
      const int errno_value = errno;
      sys.close(fd);
      return {Removal::kKept, first_errno != 0 ? first_errno : errno_value};
    }
    sys.close(fd);
    fd = up;
    if (here.kept) kept_folders.insert(here.id.inode);
    const bool kept_below = here.kept;
    here = above.back();
    above.pop_back();
    here.kept = here.kept || kept_below;
    walk_reader_.restart(fd, here.resume);
  }
  sys.close(fd);
  if (here.kept) return {Removal::kKept, first_errno};
  if (sys.unlinkat(parent, name, AT_REMOVEDIR) == 0) return {Removal::kRemoved};
  return errno == ENOENT ? Attempt{Removal::kAlreadyGone} : Attempt{Removal::kKept, errno};
}

void Emptier::empty(const TrashDir& trash) {
  const Bounds bounds{trash.id.device, trash.mount_id};
  for (const int folder : {trash.files, trash.info}) {
    struct statx sx;
    if (sys.statx(folder, "", AT_EMPTY_PATH, kFolderFacts, &sx) == 0) make_accessible(folder, sx);
  }
  {
    // Each item first, then its record: a record is removed only once its item is gone, and
    // only by the run that removed the item. An item someone else removed meanwhile leaves its
    // record to them: by now that name may hold a new record, of an item on its way in. The
    // shared lock keeps other runs from taking records for orphans while this one works.
    hold_records(trash.info);
    DirectoryReader reader(trash.files);
    const char* name;
    unsigned char type;
    while (reader.next(&name, &type)) {
      const Attempt attempt = remove_tree(trash.files, name, type, bounds);
      if (attempt.removal == Removal::kKept) note_error(attempt.errno_value);
      if (attempt.removal != Removal::kRemoved) continue;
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

// Records whose item is gone: left by a run that was stopped between its two steps, or by
// another tool. Not while a trash run is writing here (see record_lock.h).
void Emptier::remove_orphan_records(const TrashDir& trash) {
  if (!claim_orphans(trash.info)) return;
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

}  // namespace

EmptyOutcome empty_every_trash() {
  Emptier emptier;
  int open_errno = 0;
  auto note_open = [&open_errno](int errno_value) {
    if (open_errno == 0) open_errno = errno_value;
  };
  // Each trash once, even when its file system is mounted more than once; each is closed before
  // the next is opened.
  std::vector<FileId> emptied;
  auto empty_once = [&](const TrashDir& trash) {
    for (const FileId& done : emptied) {
      if (done == trash.id) return;
    }
    emptied.push_back(trash.id);
    emptier.empty(trash);
  };
  {
    TrashDir home;
    const TrashOpen opened = open_home_trash(data_home(), false, &home);
    if (opened.state == TrashState::kReady) {
      empty_once(home);
    } else if (opened.state == TrashState::kFailed) {
      note_open(opened.errno_value);
    }
  }
  std::vector<Mount> mounts;
  if (const int errno_value = read_mount_table(&mounts); errno_value != 0) note_open(errno_value);
  for (const Mount& mount : mounts) {
    if (is_pseudo_file_system(mount.fs_type)) continue;
    std::vector<std::unique_ptr<TrashDir>> found;
    if (const int errno_value = open_existing_mount_trashes(mount.mount_point, &found);
        errno_value != 0) {
      note_open(errno_value);
    }
    for (const auto& trash : found) empty_once(*trash);
  }
  // What could not be emptied weighs more than what could not be opened.
  return {emptier.first_errno() != 0 ? emptier.first_errno() : open_errno, emptier.removed_any()};
}

}  // namespace trash
