// What keeps items from taking the home trash along, or from going to a trash at the top of the
// home file system: where the home trash is, and the folders that hold it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/trash/file_identity.h"
#include "platform/posix/trash/trash_location.h"

namespace trash {

// The mounts an item goes to the home trash from, or nowhere: the mount of $data_home/Trash (of
// the link itself when it is one), or of the nearest folder on the way to it that exists; and
// when it is a symbolic link, the mount of the folder it leads to, where the home trash really
// is. 0, or the errno that kept them from being learned.
int home_trash_places(const std::string& data_home, std::vector<MountPlace>* places);

// What holds the home trash (see trash_holders), as found before it is opened, usable or not;
// none when there is none. 0, or the errno that kept it from being learned.
int home_trash_holders(const std::string& data_home, std::vector<FileId>* holders);

// What may never be trashed while trash is open: its folder and every folder above it, and, for
// a home trash reached through a symbolic link, that link and every folder above it as well.
// 0, or the errno that kept them from being learned.
int trash_holders(const TrashDir& trash, std::vector<FileId>* holders);

}  // namespace trash
