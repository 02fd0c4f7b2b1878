// The data home ($XDG_DATA_HOME, or ~/.local/share), the folder the home trash is kept in: opened
// only when it is the user's, and for trashing made when missing, never in a folder of another
// user's.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/trash/errno_policy.h"
#include "platform/posix/trash/owned_fd.h"
#include "platform/posix/trash/safe_folders.h"

namespace trash {

// The data home, opened O_PATH into *fd, when it is the user's to keep a trash in. For
// trashing, a missing one is made (each folder below the nearest existing one, entered without
// following a link, and noted in *created).
int open_data_home(const std::string& path, Purpose purpose, std::vector<CreatedFolder>* created,
                   OwnedFd* fd);

}  // namespace trash
