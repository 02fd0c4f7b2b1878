#include "platform/posix/trash/record_lock.h"

#include <cerrno>

#include "platform/posix/trash/system_calls.h"

namespace trash {

void hold_records(int info_fd) {
  while (sys.flock(info_fd, LOCK_SH) != 0 && errno == EINTR) {
  }
}

bool claim_orphans(int info_fd) {
  return sys.flock(info_fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace trash
