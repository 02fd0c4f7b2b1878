/*
 * Fills the call table with the real system calls and wraps each entry in the library's convention
 * of 0 or an errno value. Each wrapper calls through sys, so a test's swapped entry is what runs.
 * Calls a signal may interrupt go through retrying. Most wrappers then call answered once, so a
 * retried call still counts once toward this thread's watchdog counter, set by count_answers. The
 * fork, pipe and wait wrappers skip that count.
 */
#include "platform/posix/trash/system_calls.h"

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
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
    .getpid = ::getpid,
    .lseek = ::lseek,
    .flock = ::flock,
    .nanosleep = ::nanosleep,
    .name_to_handle_at = ::name_to_handle_at,
    .readlinkat = ::readlinkat,
    .fork = ::fork,
    .pipe2 = ::pipe2,
    .waitpid = ::waitpid,
    .fsync = ::fsync,
    .syncfs = ::syncfs,
};

SystemCalls sys = kRealSystemCalls;

namespace {

// Where this thread counts the calls the system answered, if anywhere.
thread_local std::atomic<std::uint64_t>* answers_here = nullptr;

// Notes that a call answered; errno is left as the call set it.
void answered() {
  // Only the count itself matters to the watching thread, so relaxed order is enough.
  if (answers_here != nullptr) answers_here->fetch_add(1, std::memory_order_relaxed);
}

// 0 for a call that answered 0, else the errno it set.
int result_of(int answer) {
  answered();
  // answered touches only an atomic and leaves errno alone, so errno here is still the one the
  // call set.
  return answer == 0 ? 0 : errno;
}

// 0 with the byte count a reading call answered in *count, or the errno it set.
int count_of(ssize_t answer, std::size_t* count) {
  answered();
  if (answer < 0) return errno;
  *count = static_cast<std::size_t>(answer);
  return 0;
}

}  // namespace

int open_at(int dir, const char* path, int flags, OwnedFd* fd, mode_t mode) {
  const int answer = retrying([&] { return sys.openat(dir, path, flags | O_CLOEXEC, mode); });
  // Counted after retrying ends: an open interrupted twice and then done counts as one answer.
  answered();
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
    // Without this, a write answering 0 bytes for a nonzero size would loop forever.
    if (written == 0) return ENOSPC;
    // Short writes advance: writing 10 bytes that answers 3 loops again with the remaining 7 from
    // the fourth byte.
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

int read_link(int dir, const char* path, std::string* text) {
  char buffer[PATH_MAX];
  const ssize_t length = sys.readlinkat(dir, path, buffer, sizeof buffer);
  answered();
  if (length < 0) return errno;
  // A text that fills the buffer may have been cut short.
  if (static_cast<std::size_t>(length) == sizeof buffer) return ENAMETOOLONG;
  text->assign(buffer, static_cast<std::size_t>(length));
  return 0;
}

int start_child(pid_t* child) {
  const pid_t answer = sys.fork();
  if (answer < 0) return errno;
  *child = answer;
  return 0;
}

int make_pipe(OwnedFd* read_end, OwnedFd* write_end) {
  int ends[2];
  if (sys.pipe2(ends, O_CLOEXEC) != 0) return errno;
  read_end->reset(ends[0]);
  write_end->reset(ends[1]);
  return 0;
}

int wait_for_child(pid_t child) {
  // The status is not asked for; only whether the child was waited for and reaped comes back.
  return retrying([&] { return sys.waitpid(child, nullptr, 0); }) < 0 ? errno : 0;
}

int sync_file(int fd) {
  return result_of(sys.fsync(fd));
}

int sync_file_system(int fd) {
  return result_of(sys.syncfs(fd));
}

int seek_to(int fd, off_t position) {
  const off_t answer = sys.lseek(fd, position, SEEK_SET);
  answered();
  if (answer < 0) return errno;
  // With SEEK_SET, lseek answers the new offset, so any value other than position is given as
  // EINVAL.
  return answer == position ? 0 : EINVAL;
}

int working_folder(std::string* path) {
  // getcwd with a null buffer allocates its answer; the unique_ptr frees it on every way out,
  // including a throwing string copy.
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

pid_t process_id() {
  return sys.getpid();
}

void pause_for(const timespec& duration) {
  // The answer is ignored: a signal that ends the sleep early just shortens it.
  sys.nanosleep(&duration, nullptr);
}

void count_answers(std::atomic<std::uint64_t>* answers) {
  // thread_local, so this sets the counter for the calling thread only; other threads keep their
  // own.
  answers_here = answers;
}

}  // namespace trash
