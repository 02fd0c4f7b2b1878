#include "platform/posix/trash/record_writer.h"

#include <cerrno>

#include "platform/posix/trash/first_failure.h"
#include "platform/posix/trash/system_calls.h"

namespace trash {

int place_record(int info_fd, const std::string& record_name, const std::string& content) {
  OwnedFd fd;
  if (const int errno_value = open_at(info_fd, record_name.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, &fd, 0600);
      errno_value != 0) {
    return errno_value;
  }
  FirstFailure failures;
  failures.note(write_all(fd.get(), content.data(), content.size()));
  // A failed close may be the first word of a failed write (on NFS, say).
  failures.note(fd.close());
  if (failures.first() == 0) return 0;
  unlink_at(info_fd, record_name.c_str(), 0);
  return failures.first();
}

}  // namespace trash
