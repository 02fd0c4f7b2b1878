#include "platform/posix/trash/trash_location.h"

#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/posix/trash/first_failure.h"
#include "platform/posix/trash/mount_table.h"
#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

// What cause means at place, with *fd closed unless there is a failure to report: the folder it
// held is not to be used.
int pass_over(OwnedFd* fd, Purpose purpose, Place place, Cause cause) {
  fd->reset();
  return errno_to_report(purpose, place, cause);
}

// Makes name in parent (0700). It is noted in *created, with a descriptor of parent of its own,
// before it exists, so no folder of ours is ever left unnoted. 0 or the errno.
int make_folder(int parent, const char* name, std::vector<CreatedFolder>* created) {
  OwnedFd handle;
  if (const int errno_value = open_at(parent, ".", O_PATH | O_DIRECTORY, &handle);
      errno_value != 0) {
    return errno_value;
  }
  if (const int errno_value = mkdir_at(parent, name, 0700); errno_value != 0) return errno_value;
  created->push_back({std::move(handle), name});
  return 0;
}

// Opens name in parent (at place) as a real folder into *fd, first making it (0700) when it is
// missing and the purpose is trashing. *fd stays closed when this is no folder of the user's to
// use: absent, a link, not a folder, someone else's, or not the user's to make.
int open_folder(int parent, const char* name, Purpose purpose, Place place,
                std::vector<CreatedFolder>* created, OwnedFd* fd) {
  int errno_value = open_at(parent, name, kFolderFlags, fd);
  if (errno_value == ENOENT && purpose == Purpose::kTrashing) {
    const int made = make_folder(parent, name, created);
    if (made != 0 && made != EEXIST) return errno_to_report(purpose, place, made);
    errno_value = open_at(parent, name, kFolderFlags, fd);
  }
  if (errno_value != EACCES && errno_value != EPERM) {
    return errno_value == 0 ? 0 : errno_to_report(purpose, place, errno_value);
  }
  // Someone else's folder is not ours to use; our own that we cannot open is a failure.
  struct stat st;
  const bool strangers =
      stat_at(parent, name, AT_SYMLINK_NOFOLLOW, &st) == 0 && st.st_uid != effective_uid();
  return strangers ? errno_to_report(purpose, place, Finding::kNotOurs)
                   : errno_to_report(purpose, Place::kHeldFolder, errno_value);
}

// Keeps *fd open only when the folder is the user's to use: theirs, and (for folders others can
// reach) not writable by anyone else. A folder that cannot even be inspected is a failure, not a
// stranger's.
int keep_if_ours(OwnedFd* fd, bool private_only, Purpose purpose, Place place) {
  struct stat st;
  if (const int errno_value = stat_at(fd->get(), "", AT_EMPTY_PATH, &st); errno_value != 0) {
    return pass_over(fd, purpose, Place::kHeldFolder, errno_value);
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != effective_uid()) {
    return pass_over(fd, purpose, place, Finding::kNotOurs);
  }
  if (private_only && (st.st_mode & 022) != 0) {
    return pass_over(fd, purpose, place, Finding::kWritableByOthers);
  }
  return 0;
}

// Keeps files/ or info/ (*part) open only when it is a real folder of the user's on the trash
// folder's own mount.
int keep_if_part_fits(OwnedFd* part, const struct statx& root, Purpose purpose) {
  struct statx sx;
  if (const int errno_value = statx_with_mount_id(part->get(), "", AT_EMPTY_PATH,
                                                  STATX_TYPE | STATX_UID | STATX_MNT_ID, &sx);
      errno_value != 0) {
    return pass_over(part, purpose, Place::kHeldFolder, errno_value);
  }
  if (!S_ISDIR(sx.stx_mode) || sx.stx_uid != effective_uid()) {
    return pass_over(part, purpose, Place::kTrashPart, Finding::kNotOurs);
  }
  const bool same_mount =
      sx.stx_dev_major == root.stx_dev_major && sx.stx_dev_minor == root.stx_dev_minor &&
      (!(sx.stx_mask & root.stx_mask & STATX_MNT_ID) || sx.stx_mnt_id == root.stx_mnt_id);
  if (!same_mount) return pass_over(part, purpose, Place::kTrashPart, Finding::kOnAnotherMount);
  return 0;
}

// Opens files/ and info/. Trashing needs both; emptying takes whichever is there, since the
// other may still hold something.
int open_parts(Purpose purpose, TrashDir* trash, const struct statx& root) {
  for (auto [name, fd] : {std::pair{"files", &trash->files}, std::pair{"info", &trash->info}}) {
    int errno_value =
        open_folder(trash->root.get(), name, purpose, Place::kTrashPart, &trash->created, fd);
    if (errno_value == 0 && fd->is_open()) errno_value = keep_if_part_fits(fd, root, purpose);
    if (errno_value != 0) return errno_value;
    if (!fd->is_open() && purpose == Purpose::kTrashing) break;
  }
  const bool usable = purpose == Purpose::kTrashing
                          ? trash->files.is_open() && trash->info.is_open()
                          : trash->files.is_open() || trash->info.is_open();
  if (!usable) trash->close();
  return 0;
}

// Checks the open trash folder, opens its files/ and info/, and learns what the rest of the code
// needs about it.
int finish(Purpose purpose, bool private_only, TrashDir* trash) {
  if (const int errno_value =
          keep_if_ours(&trash->root, private_only, purpose, Place::kTrashFolder);
      errno_value != 0 || !trash->is_open()) {
    return errno_value;
  }
  struct statx root;
  if (const int errno_value = statx_with_mount_id(trash->root.get(), "", AT_EMPTY_PATH,
                                                  STATX_INO | STATX_MNT_ID, &root);
      errno_value != 0) {
    return errno_to_report(purpose, Place::kHeldFolder, errno_value);
  }
  trash->id = {makedev(root.stx_dev_major, root.stx_dev_minor), root.stx_ino};
  trash->mount_id = (root.stx_mask & STATX_MNT_ID) ? root.stx_mnt_id : 0;
  if (const int errno_value = open_parts(purpose, trash, root);
      errno_value != 0 || !trash->is_open()) {
    return errno_value;
  }
  struct statfs fs;
  const int part = trash->info.is_open() ? trash->info.get() : trash->files.get();
  if (statfs_of(part, &fs) == 0 && fs.f_namelen > 0) {
    trash->name_max = static_cast<unsigned>(fs.f_namelen);
  }
  return 0;
}

// Opens (and for trashing makes) the trash folder root_name inside parent, which it keeps.
int open_in(OwnedFd parent, const std::string& root_name, Purpose purpose, bool private_only,
            TrashDir* trash) {
  trash->parent = std::move(parent);
  if (const int errno_value = open_folder(trash->parent.get(), root_name.c_str(), purpose,
                                          Place::kTrashFolder, &trash->created, &trash->root);
      errno_value != 0 || !trash->is_open()) {
    return errno_value;
  }
  return finish(purpose, private_only, trash);
}

// Enters name in *base, making it first when missing, into *next (O_PATH). *base must be the
// user's: nothing is made in a folder of another user's.
int enter_made(OwnedFd* base, const std::string& name, std::vector<CreatedFolder>* created,
               OwnedFd* next) {
  constexpr Purpose kPurpose = Purpose::kTrashing;
  if (const int errno_value = keep_if_ours(base, false, kPurpose, Place::kDataHome);
      errno_value != 0 || !base->is_open()) {
    return errno_value;
  }
  const int made = make_folder(base->get(), name.c_str(), created);
  if (made != 0 && made != EEXIST) return errno_to_report(kPurpose, Place::kDataHome, made);
  const int opened = open_at(base->get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW, next);
  return opened == 0 ? 0 : errno_to_report(kPurpose, Place::kDataHome, opened);
}

// For trashing: makes the missing end of the data home path below its nearest existing folder,
// and opens the data home O_PATH into *fd. Each folder is entered without following a link.
int make_data_home(const std::string& path, std::vector<CreatedFolder>* created, OwnedFd* fd) {
  constexpr Purpose kPurpose = Purpose::kTrashing;
  std::size_t end = path.size();
  OwnedFd base;
  while (!base.is_open()) {
    end = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    // Not absolute: no data home.
    if (end == std::string::npos) return errno_to_report(kPurpose, Place::kDataHome, ENOENT);
    const std::string above = end == 0 ? "/" : path.substr(0, end);
    const int errno_value = open_at(AT_FDCWD, above.c_str(), O_PATH | O_DIRECTORY, &base);
    if (errno_value != 0 && errno_value != ENOENT) {
      return errno_to_report(kPurpose, Place::kDataHome, errno_value);
    }
  }
  for (std::size_t start = end + 1; start <= path.size();) {
    std::size_t stop = path.find('/', start);
    if (stop == std::string::npos) stop = path.size();
    const std::string name = path.substr(start, stop - start);
    start = stop + 1;
    if (name.empty()) continue;
    OwnedFd next;
    if (const int errno_value = enter_made(&base, name, created, &next);
        errno_value != 0 || !next.is_open()) {
      return errno_value;
    }
    base = std::move(next);
  }
  *fd = std::move(base);
  return 0;
}

// The data home, opened O_PATH into *fd, when it is the user's to keep a trash in. For
// trashing, a missing one is made (see make_data_home).
int open_data_home(const std::string& path, Purpose purpose, std::vector<CreatedFolder>* created,
                   OwnedFd* fd) {
  int errno_value = open_at(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY, fd);
  if (errno_value == ENOENT && purpose == Purpose::kTrashing) {
    errno_value = make_data_home(path, created, fd);
    if (errno_value != 0 || !fd->is_open()) return errno_value;
  }
  if (errno_value != 0) return errno_to_report(purpose, Place::kDataHome, errno_value);
  return keep_if_ours(fd, false, purpose, Place::kDataHome);
}

std::string uid_text() {
  return std::to_string(effective_uid());
}

int open_shared_trash(int top, Purpose purpose, TrashDir* trash) {
  OwnedFd shared;
  if (const int errno_value = open_at(top, ".Trash", kFolderFlags, &shared); errno_value != 0) {
    return errno_to_report(purpose, Place::kMountTop, errno_value);
  }
  struct stat st;
  if (stat_at(shared.get(), "", AT_EMPTY_PATH, &st) != 0 || !(st.st_mode & S_ISVTX)) {
    return errno_to_report(purpose, Place::kMountTop, Finding::kNotSticky);
  }
  return open_in(std::move(shared), uid_text(), purpose, true, trash);
}

int open_private_trash(int top, Purpose purpose, TrashDir* trash) {
  OwnedFd parent;
  // top is open already: nothing should stop this.
  if (const int errno_value = open_at(top, ".", O_PATH | O_DIRECTORY, &parent); errno_value != 0) {
    return errno_to_report(purpose, Place::kHeldFolder, errno_value);
  }
  return open_in(std::move(parent), ".Trash-" + uid_text(), purpose, true, trash);
}

}  // namespace

void TrashDir::close() {
  info.close();
  files.close();
  root.close();
  parent.close();
}

int file_id(int fd, FileId* id) {
  struct stat st;
  if (const int errno_value = stat_at(fd, "", AT_EMPTY_PATH, &st); errno_value != 0) {
    return errno_value;
  }
  *id = {st.st_dev, st.st_ino};
  return 0;
}

int open_home_trash(const std::string& data_home, Purpose purpose, TrashDir* trash) {
  if (data_home.empty()) return errno_to_report(purpose, Place::kDataHome, ENOENT);
  OwnedFd parent;
  int errno_value = open_data_home(data_home, purpose, &trash->created, &parent);
  if (errno_value == 0 && parent.is_open()) {
    errno_value = open_in(std::move(parent), "Trash", purpose, false, trash);
  }
  if (errno_value != 0 || !trash->is_open()) take_back_created(trash);
  return errno_value;
}

int home_trash_place(const std::string& data_home, HomeTrashPlace* place) {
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
  place->has_mount_id = (sx.stx_mask & STATX_MNT_ID) != 0;
  place->mount_id = place->has_mount_id ? sx.stx_mnt_id : 0;
  place->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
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

int open_mount_trash(const std::string& top, TrashDir* trash) {
  constexpr Purpose kPurpose = Purpose::kTrashing;
  OwnedFd top_fd;
  if (const int errno_value = open_at(AT_FDCWD, top.c_str(), O_PATH | O_DIRECTORY, &top_fd);
      errno_value != 0) {
    return errno_to_report(kPurpose, Place::kMountTop, errno_value);
  }
  trash->top = top;
  int errno_value = open_shared_trash(top_fd.get(), kPurpose, trash);
  if (errno_value != 0 || !trash->is_open()) {
    take_back_created(trash);
    errno_value = open_private_trash(top_fd.get(), kPurpose, trash);
    if (errno_value != 0 || !trash->is_open()) take_back_created(trash);
  }
  return errno_value;
}

int open_existing_mount_trashes(const std::string& top,
                                std::vector<std::unique_ptr<TrashDir>>* trashes) {
  constexpr Purpose kPurpose = Purpose::kEmptying;
  OwnedFd top_fd;
  if (const int errno_value = open_at(AT_FDCWD, top.c_str(), O_PATH | O_DIRECTORY, &top_fd);
      errno_value != 0) {
    return errno_to_report(kPurpose, Place::kMountTop, errno_value);
  }
  FirstFailure failures;
  for (auto opener : {open_shared_trash, open_private_trash}) {
    auto trash = std::make_unique<TrashDir>();
    trash->top = top;
    const int errno_value = opener(top_fd.get(), kPurpose, trash.get());
    failures.note(errno_value);
    if (errno_value == 0 && trash->is_open()) trashes->push_back(std::move(trash));
  }
  return failures.first();
}

void take_back_created(TrashDir* trash) {
  // rmdir only ever removes an empty folder, so nothing anyone put there can be lost.
  while (!trash->created.empty()) {
    const CreatedFolder& last = trash->created.back();
    const int errno_value = unlink_at(last.parent.get(), last.name.c_str(), AT_REMOVEDIR);
    if (errno_value != 0 && errno_value != ENOENT) {
      // Not empty: something was put there meanwhile (by a concurrent run, say), so it and the
      // folders holding it are in use. Any other failure may pass: keep the rest for later.
      if (errno_value == ENOTEMPTY || errno_value == EEXIST) forget_created(trash);
      break;
    }
    trash->created.pop_back();
  }
  trash->close();
}

void forget_created(TrashDir* trash) {
  trash->created.clear();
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
