// Finding, creating and checking a trash folder (its files/ and info/ beside each other).
//
// A trash is only used when the folder and both subfolders are real folders (never symbolic
// links) owned by the user running dustpan; a per-mount trash must also not be writable by
// group or others. Every folder is opened with O_NOFOLLOW and checked through its descriptor,
// and all later work is relative to those descriptors, so a folder swapped for a link after the
// check is never written or deleted through.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trash {

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

// A folder this run made, named by the folder it was made in, so that it can be removed again
// without going through any path that may have changed since.
struct CreatedFolder {
  int parent;  // O_PATH descriptor, owned
  std::string name;
};

struct TrashDir {
  TrashDir() = default;
  TrashDir(const TrashDir&) = delete;
  TrashDir& operator=(const TrashDir&) = delete;
  ~TrashDir();

  int root = -1;
  int files = -1;  // opened for emptying, either may be -1: that part is missing
  int info = -1;
  int parent = -1;             // the folder holding root
  FileId id{};                 // of root
  std::uint64_t mount_id = 0;  // of root
  std::string top;             // the mount point for a per-mount trash; empty for the home trash
  unsigned name_max = 255;     // longest file name the file system takes

  // Every folder made for this trash (the folders leading to the data home, the trash, files/,
  // info/), in the order made, so they can be taken away again if nothing is trashed into it.
  // Kept when the trash is closed, until taken back or forgotten.
  std::vector<CreatedFolder> created;
};

enum class TrashState {
  kReady,     // usable
  kUnusable,  // absent (when not creating), not ours, a link, or not ours to create
  kFailed,    // a real failure: errno_value says which (a read-only file system, say)
};

struct TrashOpen {
  TrashState state;
  int errno_value;
};

// The home trash, $data_home/Trash. It is ours only below a data home owned by this user; with
// create, missing folders are made (0700), and a missing data home only below a folder of ours,
// so that root with another user's HOME (sudo) never makes folders in that user's home.
TrashOpen open_home_trash(const std::string& data_home, bool create, TrashDir* trash);

// Where the home trash is, or would be made: the mount of $data_home/Trash, or of the nearest
// folder on the way to it that exists.
struct HomeTrashPlace {
  bool has_mount_id;  // false when the kernel does not tell mount ids; compare devices then
  std::uint64_t mount_id;
  dev_t device;
};
// 0, or the errno that kept the place from being learned.
int home_trash_place(const std::string& data_home, HomeTrashPlace* place);

// The folders holding the home trash (see folders_holding) when it exists as a folder, usable
// or not; none when it does not. 0, or the errno that kept them from being learned.
int home_trash_holders(const std::string& data_home, std::vector<FileId>* holders);

// The trash of the file system mounted at top: $top/.Trash/$uid when $top/.Trash is a real
// folder with the sticky bit, else $top/.Trash-$uid. With create, $uid or .Trash-$uid is made
// when missing.
TrashOpen open_mount_trash(const std::string& top, bool create, TrashDir* trash);

// Both per-mount trashes that may exist at top, for emptying (nothing is created). Returns 0,
// or the errno of a trash of ours there that could not be opened.
int open_existing_mount_trashes(const std::string& top,
                                std::vector<std::unique_ptr<TrashDir>>* trashes);

// Removes the folders this run created for trash, deepest first and only while they are empty
// (rmdir), and closes it. A removal that fails for a passing reason (an I/O error, say) leaves
// the rest in trash->created for a later try.
void take_back_created(TrashDir* trash);

// Keeps the folders made for trash: something went into it.
void forget_created(TrashDir* trash);

// folder and every folder above it up to the root, walking "..": what may never be trashed when
// folder is a trash. 0, or the errno that kept them from being learned.
int folders_holding(int folder, std::vector<FileId>* holders);

// The device and inode of fd: 0, or the errno that kept them from being learned.
int file_id(int fd, FileId* id);

}  // namespace trash
