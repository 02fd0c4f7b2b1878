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
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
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

// A record without its item is left alone this young: another trash tool that takes no lock may
// have written it and not yet moved the item in.
constexpr std::time_t kOrphanAgeSeconds = 60;
// How long one sweep over orphans may hold the exclusive lock.
constexpr std::chrono::seconds kLongestSweep{1};

constexpr unsigned kFolderFacts = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MNT_ID;

// Gives the owner read, write and search permission on a folder of theirs that lacks it, so
// that what is inside can be listed and removed.
void make_accessible(int fd, const struct statx& sx) {
  if (sx.stx_uid == sys.geteuid() && (sx.stx_mode & 0700) != 0700) {
    sys.fchmod(fd, static_cast<mode_t>((sx.stx_mode & 07777) | 0700));
  }
}

// A folder of ours we may not read or search: opened without needing either, checked to be a
// folder of ours on the trash's own mount, given permission, and opened for reading through that
// same descriptor. The mode is changed through the descriptor's /proc entry, which leads to the
// object opened and never to whatever the name may lead to by now.
int open_granting_access(int dir, const char* name, const Bounds& bounds) {
  const int path_fd = open_at(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (path_fd < 0) return -1;
  struct statx sx;
  int fd = -1;
  int errno_value = EACCES;
  if (const int failed = statx_with_mount_id(path_fd, "", AT_EMPTY_PATH, kFolderFacts, &sx);
      failed != 0) {
    errno_value = failed;
  } else if (!within(sx, bounds)) {
    errno_value = EXDEV;  // not the trash's: its mode is not ours to change
  } else if (S_ISDIR(sx.stx_mode) && sx.stx_uid == sys.geteuid()) {
    const std::string self = "/proc/self/fd/" + std::to_string(path_fd);
    if (sys.fchmodat(AT_FDCWD, self.c_str(), static_cast<mode_t>((sx.stx_mode & 07777) | 0700)) ==
        0) {
      fd = open_at(path_fd, ".", O_RDONLY | O_DIRECTORY);
    }
  }
  sys.close(path_fd);
  if (fd < 0) errno = errno_value;
  return fd;
}

// Opens name in dir for the walk: a real folder on the trash's mount, made listable. Returns
// the descriptor and its identity, or -1 with errno set.
int open_for_walk(int dir, const char* name, const Bounds& bounds, FileId* id) {
  int fd = open_at(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0 && errno == EACCES) fd = open_granting_access(dir, name, bounds);
  if (fd < 0) return -1;
  struct statx sx;
  if (const int errno_value = statx_with_mount_id(fd, "", AT_EMPTY_PATH, kFolderFacts, &sx);
      errno_value != 0) {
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

// Whether the tree the walk is in is still in the trash: its top folder `top` still the entry
// name of trash_folder. 0 when it is; else ENOENT when another run emptying it too removed it
// (the folder fd the walk is in is gone with it: nothing left to do), or ESTALE when it was taken
// out (restored, say): what is left of it is not the trash's to delete any more.
int tree_left_the_trash(int fd, int trash_folder, const char* name, const FileId& top) {
  struct statx still;
  if (sys.statx(trash_folder, name, AT_SYMLINK_NOFOLLOW, STATX_INO, &still) == 0 &&
      FileId{makedev(still.stx_dev_major, still.stx_dev_minor), still.stx_ino} == top) {
    return 0;
  }
  struct statx here;
  const bool gone = sys.statx(fd, "", AT_EMPTY_PATH, STATX_NLINK, &here) == 0 &&
                    (here.stx_mask & STATX_NLINK) && here.stx_nlink == 0;
  return gone ? ENOENT : ESTALE;
}

// Climbs from the folder fd to its parent, which must be the folder `expected`. Returns the
// parent's descriptor, or -1 with errno set.
int climb(int fd, const FileId& expected, const Bounds& bounds) {
  const int up = open_at(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (up < 0) return -1;
  struct statx sx;
  if (const int errno_value =
          statx_with_mount_id(up, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx);
      errno_value != 0) {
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
      return {Removal::kHasItems};
    case EBUSY:  // a mount point: what is mounted there is not the trash's, whatever its device
      return {Removal::kKept, EXDEV};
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
  void remove_items(const TrashDir& trash, const Bounds& bounds);
  void remove_orphan_records(const TrashDir& trash);

  std::time_t started_ = std::time(nullptr);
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
  const FileId top = id;
  std::vector<Level> above;          // from the top folder down to the current one's parent
  std::vector<FileId> kept_folders;  // folders below that keep something: not entered again
  Level here{id, 0, false, false};
  int first_errno = 0;
  auto keep = [&](int errno_value) {
    here.kept = true;
    if (first_errno == 0 && errno_value != 0) first_errno = errno_value;
  };
  // The walk stops where it is, closing the folder it is in.
  auto stop = [&](int errno_value) -> Attempt {
    sys.close(fd);
    if (errno_value == ENOENT && !here.kept) return {Removal::kAlreadyGone};
    return {Removal::kKept, first_errno != 0 ? first_errno : errno_value};
  };
  auto is_kept = [&kept_folders](const FileId& folder) {
    for (const FileId& kept : kept_folders) {
      if (kept == folder) return true;
    }
    return false;
  };
  walk_reader_.start(fd);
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
        continue;
      }
      // Known by what it is, not by its name or the inode its entry gives (which some file
      // systems report differently): a kept folder moved elsewhere in the tree stays known.
      if (is_kept(child_id)) {
        sys.close(child_fd);
        keep(0);
        continue;
      }
      if (const int errno_value = tree_left_the_trash(fd, parent, name, top); errno_value != 0) {
        sys.close(child_fd);
        return stop(errno_value);
      }
      here.resume = walk_reader_.position();
      here.descended = true;
      above.push_back(here);
      here = Level{child_id, 0, false, false};
      sys.close(fd);
      fd = child_fd;
      walk_reader_.start(fd);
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
    if (const int errno_value = tree_left_the_trash(fd, parent, name, top); errno_value != 0) {
      return stop(errno_value);
    }
    const int up = climb(fd, above.back().id, bounds);
    if (up < 0) return stop(errno);
    sys.close(fd);
    fd = up;
    if (here.kept) kept_folders.push_back(here.id);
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
  for (const int folder : {trash.files.get(), trash.info.get()}) {
    struct statx sx;
    if (folder >= 0 && sys.statx(folder, "", AT_EMPTY_PATH, kFolderFacts, &sx) == 0) {
      make_accessible(folder, sx);
    }
  }
  // The shared lock keeps other runs from taking records for orphans while this one works.
  if (trash.info.is_open()) {
    if (const int errno_value = hold_records(trash.info.get()); errno_value != 0) {
      note_error(errno_value);
      return;
    }
  }
  if (trash.files.is_open()) remove_items(trash, bounds);
  if (trash.info.is_open()) remove_orphan_records(trash);
  if (sys.unlinkat(trash.root.get(), "directorysizes", 0) == 0) {
    ++removed_;
  } else if (errno != ENOENT) {
    note_error(errno);
  }
}

// Each item first, then its record: a record is removed only once its item is gone, only by the
// run that removed the item, and only when it was there before the item went. An item that
// someone else removed meanwhile leaves its record to them, and an item that had no record
// leaves none to remove: by now that name may hold the record of a new item on its way in.
void Emptier::remove_items(const TrashDir& trash, const Bounds& bounds) {
  DirectoryReader reader(trash.files.get());
  const char* name;
  unsigned char type;
  while (reader.next(&name, &type)) {
    const std::string record = std::string(name) + ".trashinfo";
    struct stat st;
    const bool recorded = trash.info.is_open() && sys.fstatat(trash.info.get(), record.c_str(), &st,
                                                              AT_SYMLINK_NOFOLLOW) == 0;
    const Attempt attempt = remove_tree(trash.files.get(), name, type, bounds);
    if (attempt.removal == Removal::kKept) note_error(attempt.errno_value);
    if (attempt.removal != Removal::kRemoved) continue;
    ++removed_;
    if (recorded && sys.unlinkat(trash.info.get(), record.c_str(), 0) != 0 && errno != ENOENT) {
      note_error(errno);
    }
  }
  if (reader.error() != 0) note_error(reader.error());
}

// Records whose item is gone: left by a run that was stopped between its two steps, or by
// another tool. Not while a trash run of ours is at work here (see record_lock.h), not when
// young enough to belong to another tool's run that is about to move its item in, and not for
// long: a trash run waiting to start waits for this.
void Emptier::remove_orphan_records(const TrashDir& trash) {
  if (!claim_orphans(trash.info.get())) return;
  const int fd = open_at(trash.info.get(), ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    note_error(errno);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kLongestSweep;
  DirectoryReader reader(fd);
  const char* entry;
  unsigned char type;
  for (int seen = 1; reader.next(&entry, &type); ++seen) {
    if (seen % 256 == 0 && std::chrono::steady_clock::now() > deadline) break;
    std::string_view item_name;
    if (!item_of_record(entry, &item_name)) continue;
    const std::string item(item_name);
    struct stat st;
    if (trash.files.is_open()) {  // with no files/ at all, no record has its item
      if (sys.fstatat(trash.files.get(), item.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
      if (errno != ENOENT) continue;
    }
    if (sys.fstatat(trash.info.get(), entry, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (st.st_mtime > started_ - kOrphanAgeSeconds) continue;
    if (sys.unlinkat(trash.info.get(), entry, 0) == 0) {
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
    if (const int errno_value = open_home_trash(data_home(), Purpose::kEmptying, &home);
        errno_value != 0) {
      note_open(errno_value);
    } else if (home.is_open()) {
      empty_once(home);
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
