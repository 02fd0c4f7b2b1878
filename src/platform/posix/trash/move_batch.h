// Items on their way into one trash, moved together: their records are written one by one, then
// put on the disk together, and only then are the items renamed into files/ and the renames put
// on the disk. A power cut at any moment leaves each item where it was (perhaps with a record
// that has no item, which empty clears) or in files/ with its complete record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/trash/file_identity.h"
#include "platform/posix/trash/owned_fd.h"
#include "platform/posix/trash/trash_location.h"

namespace trash {

// How a trash's file system is made to keep what was written to it.
enum class SyncStyle {
  kNothingToKeep,  // tmpfs and ramfs live in memory: nothing outlives the machine
  kConcurrent,     // ext4 and xfs: their journals commit concurrent fsyncs together
  kSequential,     // btrfs, whose log contends under concurrent fsyncs, and any other
};

// The style for the file system of fd (statfs): 0, or the errno.
int sync_style_of(int fd, SyncStyle* style);

// The folder items are moved from, open (O_PATH). Its run keeps it while moves from it are on
// their way, and counts them on its own thread.
struct SourceFolder {
  OwnedFd fd;
  FileId id{};
  std::size_t moves = 0;
};

// An item whose record is written, to be renamed into files/ under name.
struct Move {
  std::size_t place = 0;             // the caller's, for its outcome
  SourceFolder* folder = nullptr;    // the item's
  std::string item_name;             // in that folder
  std::string name;                  // in files/; the record is name.trashinfo in info/
  std::uint32_t number = 1;          // name's suffix number (TrashNames)
  int tries = 1;                     // names tried for this item so far
  std::string record;                // the record's text, to write it again under a new name
  std::optional<FileId> in_the_way;  // a folder the move takes along: the item, or its link's
  // Why the item did not go: a record that did not reach the disk, or the rename's failure
  // (EEXIST: files/ holds that name); 0 once moved.
  int errno_value = 0;
  int unsettled_errno = 0;  // once moved: why the move may not survive a power cut, or 0
};

// Moves into one trash, in the order their records were written.
struct Target;
struct Batch {
  Target* target = nullptr;  // the trash, as its run knows it
  const TrashDir* dir = nullptr;
  SyncStyle style = SyncStyle::kSequential;
  std::vector<Move> moves;
};

// Puts the batch's records on the disk, and info/ with them. A record that may not have reached
// it gets its errno in errno_value and is taken back: its item is not to be moved.
void settle_records(Batch* batch);

// Renames each item whose record is settled into files/ (a record whose item did not go is taken
// back), then puts the renames on the disk: files/ and each folder an item left.
void move_items(Batch* batch);

}  // namespace trash
