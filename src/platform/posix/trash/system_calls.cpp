#include "platform/posix/trash/system_calls.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace trash {

// By name, so that an entry can only ever be wired to the call it is named for.
const SystemCalls kRealSystemCalls = {
    .openat = [](int dir, const char* path, int flags,
                 mode_t mode) { return ::openat(dir, path, flags, mode); },
    .close = ::close,
    .read = ::read,
    .write = ::write,
    .statx = ::statx,
    .fstatat = ::fstatat,
    .fstatfs = ::fstatfs,
    .mkdirat = ::mkdirat,
    .renameat2 = ::renameat2,
    .unlinkat = ::unlinkat,
    .fchmod = ::fchmod,
    .fchmodat = [](int dir, const char* path,
                   mode_t mode) { return ::fchmodat(dir, path, mode, 0); },
    .getdents64 = ::getdents64,
    .getcwd = ::getcwd,
    .realpath = ::realpath,
    .geteuid = ::geteuid,
    .lseek = ::lseek,
    .flock = ::flock,
    .nanosleep = ::nanosleep,
    .name_to_handle_at = ::name_to_handle_at,
};

SystemCalls sys = kRealSystemCalls;

int open_at(int dir, const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = sys.openat(dir, path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = sys.write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace trash
