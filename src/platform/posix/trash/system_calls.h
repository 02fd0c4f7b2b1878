// The trash's single door to the kernel: every system call the trash and empty code makes goes
// through this table (and so do the POSIX services' reads of the list file), so tests can
// replace one entry to fail the Nth call with a chosen errno (the way a test VFS injects faults)
// without touching the code under test.
//
// The rest of the library never calls the table itself but the functions below it, which answer
// in the library's one convention: 0, or the errno value of the failure. errno is read here and
// nowhere else, and a call a signal may interrupt is retried here, in this one place.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/posix/trash/owned_fd.h"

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
  pid_t (*getpid)();
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*flock)(int fd, int operation);
  int (*nanosleep)(const struct timespec* duration, struct timespec* left);
  int (*name_to_handle_at)(int dir, const char* path, struct file_handle* handle, int* mount_id,
                           int flags);
  ssize_t (*readlinkat)(int dir, const char* path, char* buffer, size_t size);

  pid_t (*fork)();
  int (*pipe2)(int ends[2], int flags);
  pid_t (*waitpid)(pid_t pid, int* status, int options);

  int (*fsync)(int fd);
  int (*syncfs)(int fd);
};

// The table in use. Starts as the real calls; tests may swap entries and must restore them.
extern SystemCalls sys;
// The real calls, for restoring.
extern const SystemCalls kRealSystemCalls;

// openat into *fd, retried when interrupted. O_CLOEXEC is always added: no descriptor of the
// trash leaks into a program the caller starts later.
int open_at(int dir, const char* path, int flags, OwnedFd* fd, mode_t mode = 0);

// read, retried when interrupted: *count bytes came, 0 at the end of the file.
int read_some(int fd, void* buffer, std::size_t size, std::size_t* count);

// Writes all of data, retrying interrupted and short writes. A write that makes no progress
// gives ENOSPC, since only a full file system answers that way.
int write_all(int fd, const char* data, std::size_t size);

// getdents64, retried when interrupted: *count bytes of entries came, 0 at the end.
int read_entries(int fd, void* buffer, std::size_t size, std::size_t* count);

// flock, retried when interrupted.
int lock_file(int fd, int operation);

// The calls that are never interrupted, each in the convention: fstatat, statx, fstatfs,
// mkdirat, renameat2, unlinkat, fchmod, fchmodat (flags 0), name_to_handle_at, fsync and syncfs.
int stat_at(int dir, const char* path, int flags, struct stat* out);
int statx_at(int dir, const char* path, int flags, unsigned mask, struct statx* out);
int statfs_of(int fd, struct statfs* out);
int mkdir_at(int dir, const char* path, mode_t mode);
int rename_at(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
int unlink_at(int dir, const char* path, int flags);
int chmod_fd(int fd, mode_t mode);
int chmod_at(int dir, const char* path, mode_t mode);
int handle_at(int dir, const char* path, struct file_handle* handle, int* mount_id, int flags);

// The text of the symbolic link path in dir (path "" for a link opened O_PATH | O_NOFOLLOW) into
// *text: 0 or the errno (EINVAL: not a link).
int read_link(int dir, const char* path, std::string* text);

// fork: 0 with *child the child's process id in the parent and 0 in the child, or the errno.
int start_child(pid_t* child);

// A pipe, both ends closed on exec.
int make_pipe(OwnedFd* read_end, OwnedFd* write_end);

// Waits for the child to end (waitpid, retried when interrupted), and reaps it.
int wait_for_child(pid_t child);

// fsync: what fd holds, and its entry in its folder, reach the disk. 0 or the errno.
int sync_file(int fd);

// syncfs: everything written to fd's file system so far reaches the disk, whoever wrote it. 0, or
// the errno of a write on that file system that failed since fd was opened.
int sync_file_system(int fd);

// Moves fd to position from the start (lseek): 0 once it is there.
int seek_to(int fd, off_t position);

// The working folder, as getcwd gives it, into *path.
int working_folder(std::string* path);

// path with every link resolved, as realpath gives it, into *resolved.
int resolve_path(const char* path, std::string* resolved);

// The user this process acts for; cannot fail.
uid_t effective_uid();

// This process's id, for names no other running process makes; cannot fail.
pid_t process_id();

// Sleeps for duration; a wake-up before its end is as good, since the caller looks again.
void pause_for(const timespec& duration);

// From now on, adds one to *answers for each call above that this thread makes and the system
// answers, whatever the answer; null stops it. A thread doing a job shows a watchdog on another
// thread that its file system still answers (see watched_jobs.h).
void count_answers(std::atomic<std::uint64_t>* answers);

}  // namespace trash
