// Renaming a batch's items into files/ once their records are on the disk, and putting the
// renames on the disk too. files/ alone is not enough on btrfs: after an fsync of only the
// folder an item went into, its log replay shows the item in both folders (the crash-state
// harness found such states in every btrfs case); with the folder it left fsynced first, none.
// On ext4 and xfs, whose journals commit a rename whole, the fsyncs after the first cost next to
// nothing.
#include <cerrno>
#include <string>
#include <unordered_set>

#include "platform/posix/trash/first_failure.h"
#include "platform/posix/trash/move_batch.h"
#include "platform/posix/trash/record_writer.h"
#include "platform/posix/trash/system_calls.h"
#include "platform/posix/trash/trash_record.h"

namespace trash {
namespace {

// Renames without ever replacing an entry. A file system that cannot promise that (EINVAL) gets
// a check first, which the O_EXCL record already made all but certain. Returns 0 or the errno.
int move_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  const int errno_value = rename_at(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE);
  if (errno_value != EINVAL) return errno_value;
  struct stat st;
  if (stat_at(to_dir, to.c_str(), AT_SYMLINK_NOFOLLOW, &st) == 0) return EEXIST;
  return rename_at(from_dir, from.c_str(), to_dir, to.c_str(), 0);
}

// The record of a move whose rename just went through, written again if it is gone: an entry
// without a record (another tool's leftover) may have held the name in files/ when the record
// was written, and an empty run that removed that entry took the record for its own and
// removed it too, a moment before the rename found the name free. Looking before the record
// is written would close the window as well, but in files/, where the other thread renames:
// measured, that doubled the time of long runs. 0, or why the item now has no record.
int keep_record(const Batch& batch, const Move& move) {
  const int info_fd = batch.dir->info.get();
  const std::string name = record_name(move.name);
  struct stat st;
  if (stat_at(info_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, &st) != ENOENT) return 0;
  if (const int errno_value = place_record(info_fd, name, move.record); errno_value != 0) {
    return errno_value;
  }
  return batch.style == SyncStyle::kNothingToKeep ? 0 : sync_file_system(info_fd);
}

// Renames the item into files/ and makes sure its record is still there. When the record cannot
// be written again, the item goes back where it was; if even that fails, it stays, unsettled.
void move_item(const Batch& batch, Move* move) {
  const TrashDir& dir = *batch.dir;
  const int folder_fd = move->folder->fd.get();
  move->errno_value = move_no_replace(folder_fd, move->item_name, dir.files.get(), move->name);
  if (move->errno_value != 0) {
    unlink_at(dir.info.get(), record_name(move->name).c_str(), 0);
    return;
  }
  const int kept = keep_record(batch, *move);
  if (kept == 0) return;
  if (move_no_replace(dir.files.get(), move->name, folder_fd, move->item_name) == 0) {
    move->errno_value = kept;
  } else {
    move->unsettled_errno = kept;
  }
}

// fsync of the folder an item left, open O_PATH. A folder this user may search but not read
// cannot be opened for it, and goes to the disk with the rest of its file system.
int sync_folder_left(const SourceFolder& folder, int files_fd) {
  OwnedFd fd;
  const int opened = open_at(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY, &fd);
  if (opened == EACCES) return sync_file_system(files_fd);
  if (opened != 0) return opened;
  return sync_file(fd.get());
}

// Puts the renames on the disk: each folder an item left, then files/. When that fails, each
// item moved is reported unsettled.
void settle_moves(Batch* batch) {
  const int files_fd = batch->dir->files.get();
  std::unordered_set<FileId, FileIdHash> left;
  FirstFailure failures;
  for (const Move& move : batch->moves) {
    if (move.errno_value == 0 && left.insert(move.folder->id).second) {
      failures.note(sync_folder_left(*move.folder, files_fd));
    }
  }
  if (left.empty()) return;  // nothing moved
  failures.note(sync_file(files_fd));
  if (failures.first() == 0) return;
  for (Move& move : batch->moves) {
    if (move.errno_value == 0) move.unsettled_errno = failures.first();
  }
}

}  // namespace

void move_items(Batch* batch) {
  for (Move& move : batch->moves) {
    if (move.errno_value == 0) move_item(*batch, &move);
  }
  if (batch->style != SyncStyle::kNothingToKeep) settle_moves(batch);
}

}  // namespace trash
