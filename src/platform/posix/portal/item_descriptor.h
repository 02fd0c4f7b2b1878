// Opening an item the way the Trash portal wants to be handed it, as GLib opens it: a file
// read-write without following a final symbolic link, a folder (which cannot be opened for
// writing) as an O_PATH descriptor. The portal trashes what the descriptor refers to, and takes
// the descriptor's access mode as the proof that the caller may change the item.
#pragma once

#include <string>

#include "platform/posix/trash/owned_fd.h"

namespace portal {

enum class OpenVerdict {
  kOpened,
  kSymbolicLink,  // the item is a link, which a descriptor cannot hand over
  kReadOnly,      // a file this user may not open for reading and writing
  kFailed,        // errno_value says why
};

struct ItemDescriptor {
  OpenVerdict verdict = OpenVerdict::kFailed;
  int errno_value = 0;
  bool folder = false;
  trash::OwnedFd fd;
};

// path names the item without a trailing slash; must_be_folder says that one was written, so
// that anything but a folder (or a link to one) answers ENOTDIR, as for the trash itself.
ItemDescriptor open_item(const std::string& path, bool must_be_folder);

}  // namespace portal
