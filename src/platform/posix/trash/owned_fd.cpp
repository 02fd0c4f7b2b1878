#include "platform/posix/trash/owned_fd.h"

#include <cerrno>

#include "platform/posix/trash/system_calls.h"

namespace trash {

int OwnedFd::close() {
  if (fd_ < 0) return 0;
  // Linux releases the descriptor even when close reports a failure (EINTR included), so a
  // close is never tried again: the number may already belong to another open.
  return sys.close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

}  // namespace trash
