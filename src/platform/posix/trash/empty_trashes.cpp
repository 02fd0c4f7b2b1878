// Emptying every trash of this user: the home trash and the per-mount trash of every mounted
// file system, each once, each item with its record. Removing a tree is tree_remover's job,
// sweeping records without items orphan_records'.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/trash/directory_reader.h"
#include "platform/posix/trash/first_failure.h"
#include "platform/posix/trash/mount_table.h"
#include "platform/posix/trash/orphan_records.h"
#include "platform/posix/trash/record_lock.h"
#include "platform/posix/trash/system_calls.h"
#include "platform/posix/trash/trash.h"
#include "platform/posix/trash/trash_location.h"
#include "platform/posix/trash/trash_record.h"
#include "platform/posix/trash/tree_remover.h"
#include "platform/posix/trash/user_dirs.h"

namespace trash {
namespace {

class Emptier {
 public:
  // Empties trash unless a trash with its identity was emptied already: a file system mounted
  // more than once shows the same trash at each mount.
  void empty_once(const TrashDir& trash);
  bool removed_any() const { return removed_ > 0; }
  int first_errno() const { return failures_.first(); }

 private:
  void empty(const TrashDir& trash);
  void remove_items(const TrashDir& trash, const MountPlace& bounds);

  TreeRemover remover_;
  std::vector<FileId> emptied_;
  std::size_t removed_ = 0;
  FirstFailure failures_;
};

void Emptier::empty_once(const TrashDir& trash) {
  for (const FileId& done : emptied_) {
    if (done == trash.id) return;
  }
  emptied_.push_back(trash.id);
  empty(trash);
}

void Emptier::empty(const TrashDir& trash) {
  for (const OwnedFd* folder : {&trash.files, &trash.info}) {
    struct statx sx;
    if (folder->is_open() && statx_at(folder->get(), "", AT_EMPTY_PATH, kFolderFacts, &sx) == 0) {
      make_accessible(folder->get(), sx);
    }
  }
  // The shared lock keeps other runs from taking records for orphans while this one works.
  if (trash.info.is_open()) {
    if (const int errno_value = hold_records(trash.info.get()); errno_value != 0) {
      failures_.note(errno_value);
      return;
    }
  }
  if (trash.files.is_open()) remove_items(trash, trash.mount);
  if (trash.info.is_open()) failures_.note(remove_orphan_records(trash, &remover_, &removed_));
  // A folder by that name is junk too, and goes as any tree in the trash.
  const int errno_value = remover_.remove(trash.root.get(), "directorysizes", DT_REG, trash.mount);
  if (errno_value == 0) ++removed_;
  if (errno_value != ENOENT) failures_.note(errno_value);
}

// Each item first, then its record: a record is removed only once its item is gone, only by the
// run that removed the item, and only when it was there before the item went. An item that
// someone else removed meanwhile leaves its record to them, and an item that had no record
// leaves none to remove: by now that name may hold the record of a new item on its way in.
void Emptier::remove_items(const TrashDir& trash, const MountPlace& bounds) {
  DirectoryReader reader(trash.files.get());
  const char* name;
  unsigned char type;
  while (reader.next(&name, &type)) {
    const std::string record = record_name(name);
    struct stat st;
    const bool recorded = trash.info.is_open() &&
                          stat_at(trash.info.get(), record.c_str(), AT_SYMLINK_NOFOLLOW, &st) == 0;
    const int removed = remover_.remove(trash.files.get(), name, type, bounds);
    if (removed != ENOENT) failures_.note(removed);
    if (removed != 0) continue;
    ++removed_;
    if (recorded) {
      const int errno_value = remover_.remove(trash.info.get(), record.c_str(), DT_REG, bounds);
      if (errno_value != ENOENT) failures_.note(errno_value);
    }
  }
  failures_.note(reader.error());
}

}  // namespace

EmptyOutcome empty_every_trash() {
  Emptier emptier;
  FirstFailure open_failures;
  // Each trash is closed before the next is opened.
  {
    TrashDir home;
    const int errno_value = open_home_trash(data_home(), Purpose::kEmptying, &home);
    open_failures.note(errno_value);
    if (errno_value == 0 && home.is_open()) emptier.empty_once(home);
  }
  std::vector<Mount> mounts;
  open_failures.note(read_mount_table(&mounts));
  // A file system mounted more than once is emptied through the first of its mounts: one that
  // can change it, wherever the read-only ones come in the table.
  std::stable_partition(mounts.begin(), mounts.end(), [](const Mount& m) { return !m.read_only; });
  for (const Mount& mount : mounts) {
    if (is_pseudo_file_system(mount.fs_type)) continue;
    std::vector<std::unique_ptr<TrashDir>> found;
    open_failures.note(open_existing_mount_trashes(mount.mount_point, &found));
    for (const auto& trash : found) emptier.empty_once(*trash);
  }
  // What could not be emptied weighs more than what could not be opened.
  FirstFailure failure;
  failure.note(emptier.first_errno());
  failure.note(open_failures.first());
  return {failure.first(), emptier.removed_any()};
}

}  // namespace trash
