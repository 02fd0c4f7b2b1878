#include "platform/posix/trash/trash_location.h"

#include <cerrno>

#include "platform/posix/trash/data_home_folder.h"
#include "platform/posix/trash/file_system_probe.h"
#include "platform/posix/trash/first_failure.h"
#include "platform/posix/trash/link_target.h"
#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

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
  if (!same_mount(mount_place_of(sx), mount_place_of(root))) {
    return pass_over(part, purpose, Place::kTrashPart, Finding::kOnAnotherMount);
  }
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

// What a trash folder of the user's must be to be used.
enum class Guard {
  kOwnerOnly,  // the home trash in the data home, which is the user's
  kPrivate,    // closed to others, unless its file system keeps no modes
  // Reached through a folder that others may write in, on its mount: only on a file system that
  // keeps no modes, where every folder reads so and no one can be kept out anyway.
  kNoModesOnly,
};

// Keeps the trash folder of the user's open in trash->root (its mode in root) only when no one
// else may write in it, or when its file system keeps no modes, so that no one could have kept
// anyone out. The probe is a file, not a folder: a folder made by name could be swapped, by
// whoever may write in the trash folder, for another of the user's that reads writable by all
// before it is looked at, while the descriptor of a file made with O_EXCL is of the file made.
int keep_if_private(Purpose purpose, Place place, const struct statx& root, Guard guard,
                    TrashDir* trash) {
  if ((root.stx_mode & 022) == 0 && guard == Guard::kPrivate) return 0;
  if (!trash->keeps_modes) {
    ProbeReading reading;
    const int errno_value = probe_file_system(trash->root.get(), &reading);
    // A read-only mount: nothing changes in the trash through it, by this run or by anyone. Using
    // it harms nothing, and tells what keeps it full (or, mounted again elsewhere, nothing).
    if (errno_value == EROFS) return 0;
    if (errno_value != 0) return pass_over(&trash->root, purpose, Place::kHeldFolder, errno_value);
    trash->keeps_modes = reading.keeps_modes;
  }
  return *trash->keeps_modes ? pass_over(&trash->root, purpose, place, Finding::kWritableByOthers)
                             : 0;
}

// Checks the open trash folder (found at place), opens its files/ and info/, and learns what the
// rest of the code needs about it.
int finish(Purpose purpose, Place place, Guard guard, TrashDir* trash) {
  if (const int errno_value = keep_if_ours(&trash->root, false, purpose, place);
      errno_value != 0 || !trash->is_open()) {
    return errno_value;
  }
  struct statx root;
  if (const int errno_value = statx_with_mount_id(trash->root.get(), "", AT_EMPTY_PATH,
                                                  STATX_MODE | STATX_INO | STATX_MNT_ID, &root);
      errno_value != 0) {
    return errno_to_report(purpose, Place::kHeldFolder, errno_value);
  }
  if (guard != Guard::kOwnerOnly) {
    if (const int errno_value = keep_if_private(purpose, place, root, guard, trash);
        errno_value != 0 || !trash->is_open()) {
      return errno_value;
    }
  }
  trash->id = file_id_of(root);
  trash->mount = mount_place_of(root);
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
int open_in(OwnedFd parent, const std::string& root_name, Purpose purpose, Guard guard,
            TrashDir* trash) {
  trash->parent = std::move(parent);
  if (const int errno_value = open_folder(trash->parent.get(), root_name.c_str(), purpose,
                                          Place::kTrashFolder, &trash->created, &trash->root);
      errno_value != 0 || !trash->is_open()) {
    return errno_value;
  }
  return finish(purpose, Place::kTrashFolder, guard, trash);
}

// When the home trash, not found as a folder in the data home open in trash->parent, is a
// symbolic link there: opens the folder it leads to, as open_home_trash says.
int open_linked_trash(Purpose purpose, TrashDir* trash) {
  constexpr Place kPlace = Place::kLinkedTrash;
  struct statx link;
  if (statx_at(trash->parent.get(), "Trash", AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &link) !=
          0 ||
      !S_ISLNK(link.stx_mode)) {
    return 0;  // absent, or no link: not found, as before
  }
  if (const int errno_value = keep_if_ours(&trash->parent, true, purpose, kPlace);
      errno_value != 0 || !trash->parent.is_open()) {
    return errno_value;
  }
  trash->link = file_id_of(link);
  // The link is followed here, once; from here on everything goes through the descriptor.
  LinkTarget target;
  if (const int code = open_link_target(trash->parent.get(), "Trash", &target); code != 0) {
    return errno_to_report(purpose, kPlace, code);
  }
  trash->root = std::move(target.folder);
  return finish(purpose, kPlace, target.through_open_folder ? Guard::kNoModesOnly : Guard::kPrivate,
                trash);
}

// Opens the mount point top, as the mount table named it, into *fd (O_PATH), or leaves it closed
// when the path no longer leads to the top of a mount: a folder above it renamed and a link left
// in its place since the table was read (any user may mount a FUSE file system on a folder of
// theirs), or a mount hidden by another, mounted above it. Nothing there is that mount's trash.
int open_mount_top(const std::string& top, Purpose purpose, OwnedFd* fd) {
  if (const int errno_value = open_at(AT_FDCWD, top.c_str(), O_PATH | O_DIRECTORY, fd);
      errno_value != 0) {
    return errno_to_report(purpose, Place::kMountTop, errno_value);
  }
  struct statx sx;
  if (const int errno_value = statx_at(fd->get(), "", AT_EMPTY_PATH, 0, &sx); errno_value != 0) {
    return errno_to_report(purpose, Place::kHeldFolder, errno_value);
  }
  // Kernels before 5.8 do not tell.
  if ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
      !(sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
    fd->reset();
  }
  return 0;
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
  return open_in(std::move(shared), uid_text(), purpose, Guard::kPrivate, trash);
}

int open_private_trash(int top, Purpose purpose, TrashDir* trash) {
  OwnedFd parent;
  // top is open already: nothing should stop this.
  if (const int errno_value = open_at(top, ".", O_PATH | O_DIRECTORY, &parent); errno_value != 0) {
    return errno_to_report(purpose, Place::kHeldFolder, errno_value);
  }
  return open_in(std::move(parent), ".Trash-" + uid_text(), purpose, Guard::kPrivate, trash);
}

}  // namespace

void TrashDir::close() {
  info.close();
  files.close();
  root.close();
  parent.close();
  link.reset();
}

int open_home_trash(const std::string& data_home, Purpose purpose, TrashDir* trash) {
  if (data_home.empty()) return errno_to_report(purpose, Place::kDataHome, ENOENT);
  OwnedFd parent;
  int errno_value = open_data_home(data_home, purpose, &trash->created, &parent);
  if (errno_value == 0 && parent.is_open()) {
    errno_value = open_in(std::move(parent), "Trash", purpose, Guard::kOwnerOnly, trash);
    // Only a trash not found looks again, for a link: a trash folder in place costs nothing more.
    if (errno_value == 0 && !trash->is_open() && trash->parent.is_open()) {
      errno_value = open_linked_trash(purpose, trash);
    }
  }
  if (errno_value != 0 || !trash->is_open()) take_back_created(trash);
  return errno_value;
}

int open_mount_trash(const std::string& top, TrashDir* trash) {
  constexpr Purpose kPurpose = Purpose::kTrashing;
  OwnedFd top_fd;
  if (const int errno_value = open_mount_top(top, kPurpose, &top_fd);
      errno_value != 0 || !top_fd.is_open()) {
    return errno_value;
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
  if (const int errno_value = open_mount_top(top, kPurpose, &top_fd);
      errno_value != 0 || !top_fd.is_open()) {
    return errno_value;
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

}  // namespace trash
