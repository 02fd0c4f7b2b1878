// Opening and making the folders on the way to a trash, safely. Every folder is opened with
// O_NOFOLLOW and checked through its descriptor, and all later work is relative to those
// descriptors, so a folder swapped for a link after the check is never written or deleted
// through. Each answers 0 with the folder open, 0 with it closed when it is no folder of the
// user's to use there (errno_policy.h decides), or the errno of a failure to report.
#pragma once

#include <fcntl.h>

#include <string>
#include <vector>

#include "platform/posix/trash/errno_policy.h"
#include "platform/posix/trash/owned_fd.h"

namespace trash {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

// A folder this run made, named by the folder it was made in, so that it can be removed again
// without going through any path that may have changed since.
struct CreatedFolder {
  OwnedFd parent;  // O_PATH
  std::string name;
};

// What cause means at place, with *fd closed unless there is a failure to report: the folder it
// held is not to be used.
int pass_over(OwnedFd* fd, Purpose purpose, Place place, Cause cause);

// Makes name in parent (0700). It is noted in *created, with a descriptor of parent of its own,
// before it exists, so no folder of ours is ever left unnoted. 0 or the errno.
int make_folder(int parent, const char* name, std::vector<CreatedFolder>* created);

// Opens name in parent (at place) as a real folder into *fd, first making it (0700) when it is
// missing and the purpose is trashing. *fd stays closed when this is no folder of the user's to
// use: absent, a link, not a folder, someone else's, or not the user's to make.
int open_folder(int parent, const char* name, Purpose purpose, Place place,
                std::vector<CreatedFolder>* created, OwnedFd* fd);

// Keeps *fd open only when the folder is the user's to use: theirs, and (for folders others can
// reach) not writable by anyone else. A folder that cannot even be inspected is a failure, not a
// stranger's.
int keep_if_ours(OwnedFd* fd, bool private_only, Purpose purpose, Place place);

}  // namespace trash
