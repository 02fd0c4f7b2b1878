// Opening the home trash and the trash of each mount (a trash folder with its files/ and info/
// beside each other), and taking back the folders made for one.
//
// A trash is only used when the folder and both subfolders are real folders (never symbolic
// links) owned by the user running dustpan; a per-mount trash must also not be writable by
// group or others, unless its file system keeps no modes at all (NTFS, exFAT or FAT as desktops
// mount them show every folder writable by all, and no one can change that). Each folder is
// opened and checked as safe_folders.h says.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/trash/errno_policy.h"
#include "platform/posix/trash/file_identity.h"
#include "platform/posix/trash/owned_fd.h"
#include "platform/posix/trash/safe_folders.h"

namespace trash {

// A trash, open: every descriptor is closed when it goes.
struct TrashDir {
  // Whether a trash is open here; false when none of the user's was found.
  bool is_open() const { return root.is_open(); }
  // Closes every descriptor. The folders in created stay noted.
  void close();

  OwnedFd root;
  OwnedFd files;  // opened for emptying, either may be closed: that part is missing
  OwnedFd info;
  OwnedFd parent;              // the folder holding root, or the link root was reached through
  std::optional<FileId> link;  // that link, for a home trash that is a symbolic link
  FileId id{};                 // of root
  MountPlace mount{};          // of root
  std::string top;             // the mount point for a per-mount trash; empty for the home trash
  unsigned name_max = 255;     // longest file name the file system takes
  // Whether the trash's file system keeps modes, once a probe told (see file_system_probe.h).
  // Kept when the trash is closed: it is learned once a run.
  std::optional<bool> keeps_modes;

  // Every folder made for this trash (the folders leading to the data home, the trash, files/,
  // info/), in the order made, so they can be taken away again if nothing is trashed into it.
  // Kept when the trash is closed, until taken back or forgotten.
  std::vector<CreatedFolder> created;
};

// Each opening below answers 0 with the trash open, 0 with it closed when there is no trash of
// the user's there (see errno_policy.h), or the errno of a failure to report.

// The home trash, $data_home/Trash. It is the user's only below a data home owned by this user;
// for trashing, missing folders are made (0700), and a missing data home only below a folder of
// the user's, so that root with another user's HOME (sudo) never makes folders in that home.
//
// Users move their home trash elsewhere (to a data disk, say) and leave a symbolic link in its
// place, which other trash tools follow. Such a link is followed, once, when the data home is
// the user's and no one else may write in it (no one else can have put the link there or change
// it), the way to where it leads is one no one else can change (link_target.h), and the folder it
// leads to is the user's and no one else may write in it (as for a mount's trash); otherwise it is
// no trash of the user's (see Place::kLinkedTrash).
int open_home_trash(const std::string& data_home, Purpose purpose, TrashDir* trash);

// For trashing, the trash of the file system mounted at top: $top/.Trash/$uid when $top/.Trash
// is a real folder with the sticky bit, else $top/.Trash-$uid; $uid or .Trash-$uid is made when
// missing.
int open_mount_trash(const std::string& top, TrashDir* trash);

// For emptying, both per-mount trashes that may exist at top. Returns 0, or the errno of a trash
// of the user's there that could not be opened.
int open_existing_mount_trashes(const std::string& top,
                                std::vector<std::unique_ptr<TrashDir>>* trashes);

// Removes the folders this run created for trash, deepest first and only while they are empty
// (rmdir), and closes the trash. A removal that fails for a passing reason (an I/O error, say)
// leaves the rest in trash->created for a later try.
void take_back_created(TrashDir* trash);

// Keeps the folders made for trash: something went into it.
void forget_created(TrashDir* trash);

}  // namespace trash
