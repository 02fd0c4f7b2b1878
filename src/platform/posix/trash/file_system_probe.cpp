#include "platform/posix/trash/file_system_probe.h"

#include <cerrno>
#include <string>

#include "platform/posix/trash/system_calls.h"

namespace trash {

int probe_file_system(int folder, ProbeReading* reading) {
  const std::string name = ".dustpan-probe-" + std::to_string(process_id());
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  // Made with O_EXCL, so the descriptor is of the file made here, whatever becomes of the name.
  OwnedFd fd;
  int errno_value = open_at(folder, name.c_str(), kFlags, &fd, 0600);
  if (errno_value == EEXIST) {
    // Left by a run of this process id that was stopped before it took its probe away.
    unlink_at(folder, name.c_str(), 0);
    errno_value = open_at(folder, name.c_str(), kFlags, &fd, 0600);
  }
  if (errno_value != 0) return errno_value;
  struct statx sx;
  errno_value = statx_at(fd.get(), "", AT_EMPTY_PATH, STATX_MODE | STATX_MTIME, &sx);
  // What was read stands even if the probe cannot go: it is an empty file of the user's.
  unlink_at(folder, name.c_str(), 0);
  if (errno_value != 0) return errno_value;
  // A umask only ever takes permissions away: group or others can only come from the file system.
  reading->keeps_modes = (sx.stx_mode & 077) == 0;
  reading->now = sx.stx_mtime.tv_sec;
  return 0;
}

}  // namespace trash
