// What a file is and where it is: its device and inode.
#pragma once

#include <sys/types.h>

namespace trash {

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

// The device and inode of fd: 0, or the errno that kept them from being learned.
int file_id(int fd, FileId* id);

}  // namespace trash
