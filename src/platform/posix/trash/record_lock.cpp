#include "platform/posix/trash/record_lock.h"

#include <cerrno>

#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

// How long a run waits for an empty run's sweep over orphans: far longer than a sweep holds the
// lock, short enough not to look hung.
constexpr long kWaitMilliseconds = 5000;

}  // namespace

int hold_records(int info_fd) {
  long waited = 0;
  long pause = 1;
  for (;;) {
    const int errno_value = lock_file(info_fd, LOCK_SH | LOCK_NB);
    if (errno_value == 0) return 0;
    if (errno_value != EWOULDBLOCK) return 0;  // no locks here
    if (waited >= kWaitMilliseconds) return EBUSY;
    pause_for(timespec{0, pause * 1000000});
    waited += pause;
    pause = pause < 64 ? pause * 2 : 64;
  }
}

bool claim_orphans(int info_fd) {
  return lock_file(info_fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace trash
