#include "platform/posix/trash/system_calls.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/posix/trash/retrying.h"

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
    .fsync = ::fsync,
    .syncfs = ::syncfs,
};

SystemCalls sys = kRealSystemCalls;

namespace {

// 0 for a call that answered 0, else the errno it set.
int result_of(int answer) {
  return answer == 0 ? 0 : errno;
}

// 0 with the byte count a reading call answered in *count, or the errno it set.
int count_of(ssize_t answer, std::size_t* count) {
  if (answer < 0) return errno;
  *count = static_cast<std::size_t>(answer);
  return 0;
}

}  // namespace

int open_at(int dir, const char* path, int flags, OwnedFd* fd, mode_t mode) {
  const int answer = retrying([&] { return sys.openat(dir, path, flags | O_CLOEXEC, mode); });
  if (answer < 0) return errno;
  fd->reset(answer);
  return 0;
}

int read_some(int fd, void* buffer, std::size_t size, std::size_t* count) {
  return count_of(retrying([&] { return sys.read(fd, buffer, size); }), count);
}

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t written = 0;
    if (const int errno_value =
            count_of(retrying([&] { return sys.write(fd, data, size); }), &written);
        errno_value != 0) {
      return errno_value;
    }
    if (written == 0) return ENOSPC;
    data += written;
    size -= written;
  }
  return 0;
}

int read_entries(int fd, void* buffer, std::size_t size, std::size_t* count) {
  return count_of(retrying([&] { return sys.getdents64(fd, buffer, size); }), count);
}

int lock_file(int fd, int operation) {
  return result_of(retrying([&] { return sys.flock(fd, operation); }));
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

int sync_file(int fd) {
  return result_of(sys.fsync(fd));
}

int sync_file_system(int fd) {
  return result_of(sys.syncfs(fd));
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
