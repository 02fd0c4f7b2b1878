// Following the symbolic link that stands in for the home trash to the folder it leads to, one
// name at a time, so that no one but the user and root can have chosen that folder: a folder on
// the way that another user may change would let them aim the link at any folder of the user's
// (one holding a files/ of its own, say) without touching the link.
#pragma once

#include "platform/posix/trash/owned_fd.h"

namespace trash {

struct LinkTarget {
  OwnedFd folder;  // where the link leads, opened as a trash folder is
  // The way passed a folder that others may change and stayed on its mount from there: harmless
  // only when that is a drive that keeps no modes, where every folder reads writable by all.
  bool through_open_folder = false;
};

// Opens the folder that the entry name of folder (a folder no one else may change) leads to,
// following every link on the way. Each name is opened without following a link. A link is
// followed only when the user or root owns it (40 at most). A folder must be the user's or
// root's and closed to others, or sticky; the first that is not starts the part of the way that
// others may have chosen, which must stay on that folder's mount (see through_open_folder): a
// drive that anyone may write on leads into no other, such as one only the user can reach.
// 0, an errno, or a Finding (errno_policy.h).
int open_link_target(int folder, const char* name, LinkTarget* target);

}  // namespace trash
