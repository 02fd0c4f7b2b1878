// The trash's single door to the kernel: every system call the trash and empty code makes goes
// through this table, so tests can replace one entry to fail the Nth call with a chosen errno
// (the way a test VFS injects faults) without touching the code under test.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <time.h>

namespace trash {

struct SystemCalls {
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*statx)(int dir, const char* path, int flags, unsigned mask, struct statx* out);
  int (*fstatat)(int dir, const char* path, struct stat* out, int flags);
  int (*fstatfs)(int fd, struct statfs* out);
  int (*mkdirat)(int dir, const char* path, mode_t mode);
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
  int (*unlinkat)(int dir, const char* path, int flags);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchmodat)(int dir, const char* path, mode_t mode);
  ssize_t (*getdents64)(int fd, void* buffer, size_t size);
  // The working folder, as getcwd(nullptr, 0) gives it: a malloc'ed string, or null.
  char* (*getcwd)(char* buffer, size_t size);
  // A path with every link resolved, as realpath(path, nullptr) gives it: malloc'ed, or null.
  char* (*realpath)(const char* path, char* resolved);
  uid_t (*geteuid)();
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*flock)(int fd, int operation);
  int (*nanosleep)(const struct timespec* duration, struct timespec* left);
  int (*name_to_handle_at)(int dir, const char* path, struct file_handle* handle, int* mount_id,
                           int flags);
};

// The table in use. Starts as the real calls; tests may swap entries and must restore them.
extern SystemCalls sys;
// The real calls, for restoring.
extern const SystemCalls kRealSystemCalls;

// openat that retries a call interrupted by a signal. O_CLOEXEC is always added: no
// descriptor of the trash leaks into a program the caller starts later.
int open_at(int dir, const char* path, int flags, mode_t mode = 0);

// Writes all of data, retrying interrupted and short writes. Returns false with errno set; a
// write that makes no progress sets ENOSPC, since only a full file system answers that way.
bool write_all(int fd, const char* data, size_t size);

}  // namespace trash
