// The steps of a walk that deletes a tree through descriptors alone: going down into a folder,
// climbing back to the one it came from, and checking that the tree is still the trash's. Each
// checks where it arrived (a real folder, on the trash's own mount, the folder expected), so a
// folder swapped for a link, mounted over, or moved while the walk runs is never entered.
#pragma once

#include <sys/stat.h>

#include "platform/posix/trash/file_identity.h"
#include "platform/posix/trash/owned_fd.h"

namespace trash {

// What the walk learns of a folder.
constexpr unsigned kFolderFacts = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MNT_ID;

// Gives the owner read, write and search permission on a folder of theirs that lacks it, so
// that what is inside can be listed and removed.
void make_accessible(int fd, const struct statx& sx);

// bounds is where the deletion may go: the trash's own mount.

// Opens name in dir for the walk into *fd: a real folder on the trash's mount, made listable,
// with its identity in *id. 0 or the errno (ELOOP or ENOTDIR: not a folder by now; EXDEV: a
// mount point).
int open_for_walk(int dir, const char* name, const MountPlace& bounds, OwnedFd* fd, FileId* id);

// Climbs from the folder fd to its parent, which must be the folder `expected`, into *up. 0 or
// the errno (ESTALE: the folder was moved).
int climb(int fd, const FileId& expected, const MountPlace& bounds, OwnedFd* up);

// Whether the tree the walk is in is still in the trash: its top folder `top` still the entry
// name of trash_folder. 0 when it is; else ENOENT when another run emptying it too removed it
// (the folder fd the walk is in is gone with it: nothing left to do), or ESTALE when it was taken
// out (restored, say): what is left of it is not the trash's to delete any more.
int tree_left_the_trash(int fd, int trash_folder, const char* name, const FileId& top);

}  // namespace trash
