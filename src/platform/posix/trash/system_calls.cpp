#include "platform/posix/trash/system_calls.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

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

namespace {

// 0 for a call that answered 0, else the errno it set.
int result_of(int answer) {
  return answer == 0 ? 0 : errno;
}

}  // namespace

int open_at(int dir, const char* path, int flags, OwnedFd* fd, mode_t mode) {
  int answer;
  do {
    answer = sys.openat(dir, path, flags | O_CLOEXEC, mode);
  } while (answer < 0 && errno == EINTR);
  if (answer < 0) return errno;
  fd->reset(answer);
  return 0;
}

int read_some(int fd, void* buffer, std::size_t size, std::size_t* count) {
  ssize_t answer;
  do {
    answer = sys.read(fd, buffer, size);
  } while (answer < 0 && errno == EINTR);
  if (answer < 0) return errno;
  *count = static_cast<std::size_t>(answer);
  return 0;
}

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t answer = sys.write(fd, data, size);
    if (answer < 0 && errno == EINTR) continue;
    if (answer < 0) return errno;
    if (answer == 0) return ENOSPC;
    data += answer;
    size -= static_cast<std::size_t>(answer);
  }
  return 0;
}

int read_entries(int fd, void* buffer, std::size_t size, std::size_t* count) {
  ssize_t answer;
  do {
    answer = sys.getdents64(fd, buffer, size);
  } while (answer < 0 && errno == EINTR);
  if (answer < 0) return errno;
  *count = static_cast<std::size_t>(answer);
  return 0;
}

int lock_file(int fd, int operation) {
  int answer;
  do {
    answer = sys.flock(fd, operation);
  } while (answer != 0 && errno == EINTR);
  return result_of(answer);
}

int stat_at(int dir, const char* path, int flags, struct stat* out) {
  return result_of(sys.fstatat(dir, path, out, flags));
}

int statx_at(int dir, const char* path, int flags, unsigned mask, struct statx* out) {
  return result_of(sys.statx(dir, path, flags, mask, out));
}

int statfs_of(int fd, struct statfs* out) {
  return result_of(sys.fstatfs(fd, out));
}

int mkdir_at(int dir, const char* path, mode_t mode) {
  return result_of(sys.mkdirat(dir, path, mode));
}

int rename_at(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  return result_of(sys.renameat2(from_dir, from, to_dir, to, flags));
}

int unlink_at(int dir, const char* path, int flags) {
  return result_of(sys.unlinkat(dir, path, flags));
}

int chmod_fd(int fd, mode_t mode) {
  return result_of(sys.fchmod(fd, mode));
}

int chmod_at(int dir, const char* path, mode_t mode) {
  return result_of(sys.fchmodat(dir, path, mode));
}

int handle_at(int dir, const char* path, struct file_handle* handle, int* mount_id, int flags) {
  return result_of(sys.name_to_handle_at(dir, path, handle, mount_id, flags));
}

int seek_to(int fd, off_t position) {
  const off_t answer = sys.lseek(fd, position, SEEK_SET);
  if (answer < 0) return errno;
  return answer == position ? 0 : EINVAL;
}

int working_folder(std::string* path) {
  const std::unique_ptr<char, decltype(&std::free)> answer(sys.getcwd(nullptr, 0), &std::free);
  if (!answer) return errno;
  *path = answer.get();
  return 0;
}

int resolve_path(const char* path, std::string* resolved) {
  const std::unique_ptr<char, decltype(&std::free)> answer(sys.realpath(path, nullptr), &std::free);
  if (!answer) return errno;
  *resolved = answer.get();
  return 0;
}

uid_t effective_uid() {
  return sys.geteuid();
}

void pause_for(const timespec& duration) {
  sys.nanosleep(&duration, nullptr);
}

}  // namespace trash
