// What keeps items from taking the home trash along, or from going to a trash at the top of the
// home file system: where the home trash is, and the folders that hold it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/trash/file_identity.h"

namespace trash {

// Where the home trash is, or would be made: the mount of $data_home/Trash, or of the nearest
// folder on the way to it that exists. 0, or the errno that kept it from being learned.
int home_trash_place(const std::string& data_home, MountPlace* place);

// The folders holding the home trash (see folders_holding) when it exists as a folder, usable
// or not; none when it does not. 0, or the errno that kept them from being learned.
int home_trash_holders(const std::string& data_home, std::vector<FileId>* holders);

// folder and every folder above it up to the root, walking "..": what may never be trashed when
// folder is a trash. 0, or the errno that kept them from being learned.
int folders_holding(int folder, std::vector<FileId>* holders);

}  // namespace trash
