/*
 * Reads a whole file by appending 16 KiB chunks until a read returns nothing or fails.
 */
#include "platform/posix/trash/kernel_files.h"

#include "platform/posix/trash/system_calls.h"

namespace trash {

int read_kernel_file(const char* path, std::string* content) {
  OwnedFd fd;
  if (const int errno_value = open_at(AT_FDCWD, path, O_RDONLY, &fd); errno_value != 0) {
    return errno_value;
  }
  char buffer[16384];
  for (;;) {
    std::size_t count = 0;
    // Zero bytes ends with 0; on failure, chunks already appended stay in *content.
    if (const int errno_value = read_some(fd.get(), buffer, sizeof buffer, &count);
        errno_value != 0 || count == 0) {
      return errno_value;
    }
    content->append(buffer, count);
  }
}

}  // namespace trash
