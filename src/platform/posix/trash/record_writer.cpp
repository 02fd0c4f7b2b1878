#include "platform/posix/trash/record_writer.h"

#include <cerrno>

#include "platform/posix/trash/system_calls.h"

namespace trash {

int place_record(int info_fd, const std::string& record_name, const std::string& content) {
  const int fd =
      open_at(info_fd, record_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  bool written = write_all(fd, content.data(), content.size());
  int errno_value = errno;
  if (sys.close(fd) != 0 && written) {
    written = false;
    errno_value = errno;
  }
  if (written) return 0;
  sys.unlinkat(info_fd, record_name.c_str(), 0);
  return errno_value;
}

}  // namespace trash
