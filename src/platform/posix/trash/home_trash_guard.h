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

// folder and every folder above it up to the root, walking "..": what may never be trashed when
// folder is a trash. 0, or the errno that kept them from being learned.
int folders_holding(int folder, std::vector<FileId>* holders);

}  // namespace trash
