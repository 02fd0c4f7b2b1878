#include "platform/posix/trash/file_identity.h"

#include <sys/stat.h>

#include "platform/posix/trash/system_calls.h"

namespace trash {

int file_id(int fd, FileId* id) {
  struct stat st;
  if (const int errno_value = stat_at(fd, "", AT_EMPTY_PATH, &st); errno_value != 0) {
    return errno_value;
  }
  *id = {st.st_dev, st.st_ino};
  return 0;
}

}  // namespace trash
