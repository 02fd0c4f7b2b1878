#include "support/fault_injection.h"

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/posix/trash/system_calls.h"

namespace fault {
namespace {

using trash::kRealSystemCalls;

Hook hook;
// Per thread: a run that moves its items on a second thread makes calls from both.
thread_local bool in_hook = false;
// What an older kernel would answer: statx without mount ids (before 5.8), and perhaps no file
// handles either (a file system that gives none).
bool statx_gives_mount_ids = true;
bool file_handles = true;

Plan plan;
std::atomic<long> counted{0};
std::atomic<bool> failed_any{false};

// 0 to let the call run, or the errno to fail it with.
int before(Call call, int fd, const char* path) {
  if (!hook || in_hook) return 0;
  in_hook = true;
  const int errno_value = hook({call, fd, path ? path : ""});
  in_hook = false;
  return errno_value;
}

// The Injection's hook: counts calls and fails the planned ones.
bool interruptible_call(Call call) {
  switch (call) {
    case Call::kOpenat:
    case Call::kRead:
    case Call::kWrite:
    case Call::kGetdents64:
    case Call::kFlock:
      return true;
    default:
      return false;
  }
}

int planned_failure(const CallSite& site) {
  if (plan.interruptible_only && !interruptible_call(site.call)) return 0;
  const long call = ++counted;
  if (plan.fail_at == 0) return 0;
  const bool fail = call == plan.fail_at || (plan.mode == Mode::kFromThenOn && call > plan.fail_at);
  if (!fail) return 0;
  failed_any = true;
  return plan.error;
}

// Fails a call: errno set, the failure value returned.
template <typename Result>
Result fail(int errno_value, Result failure) {
  errno = errno_value;
  return failure;
}

// By name, as the real table is: each wrapper reaches the call it is named for.
const trash::SystemCalls kWrapped = {
    .openat =
        [](int dir, const char* path, int flags, mode_t mode) {
          const int e = before(Call::kOpenat, dir, path);
          return e ? fail(e, -1) : kRealSystemCalls.openat(dir, path, flags, mode);
        },
    .close =
        [](int fd) {
          // close releases the descriptor even when it reports an error.
          const int e = before(Call::kClose, fd, nullptr);
          const int result = kRealSystemCalls.close(fd);
          return e ? fail(e, -1) : result;
        },
    .read = [](int fd, void* buffer, size_t size) -> ssize_t {
      const int e = before(Call::kRead, fd, nullptr);
      return e ? fail(e, ssize_t{-1}) : kRealSystemCalls.read(fd, buffer, size);
    },
    .write = [](int fd, const void* data, size_t size) -> ssize_t {
      const int e = before(Call::kWrite, fd, nullptr);
      return e ? fail(e, ssize_t{-1}) : kRealSystemCalls.write(fd, data, size);
    },
    .statx =
        [](int dir, const char* path, int flags, unsigned mask, struct statx* out) {
          const int e = before(Call::kStatx, dir, path);
          if (e) return fail(e, -1);
          const int result = kRealSystemCalls.statx(dir, path, flags, mask, out);
          if (result == 0 && !statx_gives_mount_ids) {
            out->stx_mask &= ~static_cast<unsigned>(STATX_MNT_ID);
            out->stx_mnt_id = 0;
          }
          return result;
        },
    .fstatat =
        [](int dir, const char* path, struct stat* out, int flags) {
          const int e = before(Call::kFstatat, dir, path);
          return e ? fail(e, -1) : kRealSystemCalls.fstatat(dir, path, out, flags);
        },
    .fstatfs =
        [](int fd, struct statfs* out) {
          const int e = before(Call::kFstatfs, fd, nullptr);
          return e ? fail(e, -1) : kRealSystemCalls.fstatfs(fd, out);
        },
    .mkdirat =
        [](int dir, const char* path, mode_t mode) {
          const int e = before(Call::kMkdirat, dir, path);
          return e ? fail(e, -1) : kRealSystemCalls.mkdirat(dir, path, mode);
        },
    .renameat2 =
        [](int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
          const int e = before(Call::kRenameat2, from_dir, from);
          return e ? fail(e, -1) : kRealSystemCalls.renameat2(from_dir, from, to_dir, to, flags);
        },
    .unlinkat =
        [](int dir, const char* path, int flags) {
          const int e = before(Call::kUnlinkat, dir, path);
          return e ? fail(e, -1) : kRealSystemCalls.unlinkat(dir, path, flags);
        },
    .fchmod =
        [](int fd, mode_t mode) {
          const int e = before(Call::kFchmod, fd, nullptr);
          return e ? fail(e, -1) : kRealSystemCalls.fchmod(fd, mode);
        },
    .fchmodat =
        [](int dir, const char* path, mode_t mode) {
          const int e = before(Call::kFchmodat, dir, path);
          return e ? fail(e, -1) : kRealSystemCalls.fchmodat(dir, path, mode);
        },
    .getdents64 = [](int fd, void* buffer, size_t size) -> ssize_t {
      const int e = before(Call::kGetdents64, fd, nullptr);
      return e ? fail(e, ssize_t{-1}) : kRealSystemCalls.getdents64(fd, buffer, size);
    },
    .getcwd = [](char* buffer, size_t size) -> char* {
      const int e = before(Call::kGetcwd, AT_FDCWD, nullptr);
      return e ? fail(e, static_cast<char*>(nullptr)) : kRealSystemCalls.getcwd(buffer, size);
    },
    .realpath = [](const char* path, char* resolved) -> char* {
      const int e = before(Call::kRealpath, AT_FDCWD, path);
      return e ? fail(e, static_cast<char*>(nullptr)) : kRealSystemCalls.realpath(path, resolved);
    },
    // Cannot fail, so they are neither counted nor failed.
    .geteuid = [] { return kRealSystemCalls.geteuid(); },
    .getpid = [] { return kRealSystemCalls.getpid(); },
    .lseek = [](int fd, off_t offset, int whence) -> off_t {
      const int e = before(Call::kLseek, fd, nullptr);
      return e ? fail(e, off_t{-1}) : kRealSystemCalls.lseek(fd, offset, whence);
    },
    .flock =
        [](int fd, int operation) {
          const int e = before(Call::kFlock, fd, nullptr);
          return e ? fail(e, -1) : kRealSystemCalls.flock(fd, operation);
        },
    .nanosleep =
        [](const struct timespec* duration, struct timespec* left) {
          const int e = before(Call::kNanosleep, -1, nullptr);
          return e ? fail(e, -1) : kRealSystemCalls.nanosleep(duration, left);
        },
    .name_to_handle_at =
        [](int dir, const char* path, struct file_handle* handle, int* mount_id, int flags) {
          const int e = before(Call::kNameToHandleAt, dir, path);
          if (e) return fail(e, -1);
          if (!file_handles) return fail(EOPNOTSUPP, -1);
          return kRealSystemCalls.name_to_handle_at(dir, path, handle, mount_id, flags);
        },
    .readlinkat = [](int dir, const char* path, char* buffer, size_t size) -> ssize_t {
      const int e = before(Call::kReadlinkat, dir, path);
      return e ? fail(e, ssize_t{-1}) : kRealSystemCalls.readlinkat(dir, path, buffer, size);
    },
    // Never a process of its own, where the test could neither watch nor shape the work: it stays
    // in this one, as when no child can be started. Neither counted nor failed, like the pipe and
    // the wait that go with it.
    .fork = []() -> pid_t { return fail(ENOSYS, pid_t{-1}); },
    .pipe2 = [](int ends[2], int flags) { return kRealSystemCalls.pipe2(ends, flags); },
    .waitpid = [](pid_t pid, int* status,
                  int options) { return kRealSystemCalls.waitpid(pid, status, options); },
    .fsync =
        [](int fd) {
          const int e = before(Call::kFsync, fd, nullptr);
          return e ? fail(e, -1) : kRealSystemCalls.fsync(fd);
        },
    .syncfs =
        [](int fd) {
          const int e = before(Call::kSyncfs, fd, nullptr);
          return e ? fail(e, -1) : kRealSystemCalls.syncfs(fd);
        },
};

void install(Hook new_hook) {
  hook = std::move(new_hook);
  in_hook = false;
  trash::sys = kWrapped;
}

void uninstall() {
  trash::sys = kRealSystemCalls;
  hook = nullptr;
  statx_gives_mount_ids = true;
  file_handles = true;
}

}  // namespace

Injection::Injection(const Plan& p) {
  plan = p;
  counted = 0;
  failed_any = false;
  install(planned_failure);
}

Injection::~Injection() {
  uninstall();
}

long Injection::calls() const {
  return counted;
}

bool Injection::injected() const {
  return failed_any;
}

Interposition::Interposition(Hook h) {
  install(std::move(h));
}

Interposition::~Interposition() {
  uninstall();
}

OlderKernel::OlderKernel(bool with_file_handles) {
  install(nullptr);
  statx_gives_mount_ids = false;
  file_handles = with_file_handles;
}

OlderKernel::~OlderKernel() {
  uninstall();
}

}  // namespace fault
