// Steps in between the trash code and the system, in process: every entry of its system-call
// table is wrapped. An Injection counts calls and fails the Nth (once, or from then on) with a
// chosen errno without reaching the system. An Interposition runs a test's own function before
// each call, to fail chosen calls or to change the file system at an exact moment (a second run
// acting between two steps of the first, an entry swapped between a check and a use).
#pragma once

#include <functional>

namespace fault {

enum class Mode { kOnce, kFromThenOn };

struct Plan {
  long fail_at = 0;  // 1-based index of the call to fail; 0 fails nothing and only counts
  Mode mode = Mode::kOnce;
  int error = 0;
  // Count only the calls that retry an interrupted call (open, read, write, directory reads,
  // locks): EINTR is only realistic there.
  bool interruptible_only = false;
};

// Installs the wrappers with this plan until the object goes away.
class Injection {
 public:
  explicit Injection(const Plan& plan);
  ~Injection();
  Injection(const Injection&) = delete;
  Injection& operator=(const Injection&) = delete;
  long calls() const;     // counted calls so far
  bool injected() const;  // whether any call was failed
};

enum class Call {
  kOpenat,
  kClose,
  kRead,
  kWrite,
  kStatx,
  kFstatat,
  kFstatfs,
  kMkdirat,
  kRenameat2,
  kUnlinkat,
  kFchmod,
  kFchmodat,
  kGetdents64,
  kGetcwd,
  kRealpath,
  kLseek,
  kFlock,
  kNanosleep,
  kNameToHandleAt,
  kReadlinkat,
  kFsync,
  kSyncfs,
};

// What a call is about: its folder descriptor (or the descriptor it works on) and the path or
// name it was given (empty when it takes none).
struct CallSite {
  Call call;
  int fd;
  const char* path;
};

// Runs before every call, but not for calls its own thread makes while it runs (it may itself run
// trash code): returns 0 to let the call go on, or an errno to fail it with. A run that moves its
// items on a second thread calls it from both: a hook must then be safe to run on two threads.
using Hook = std::function<int(const CallSite& site)>;

class Interposition {
 public:
  explicit Interposition(Hook hook);
  ~Interposition();
  Interposition(const Interposition&) = delete;
  Interposition& operator=(const Interposition&) = delete;
};

// Answers as a kernel before 5.8 would, whose statx tells no mount ids; with_file_handles false
// also takes away the file handles that tell them there (as a file system without handles does).
class OlderKernel {
 public:
  explicit OlderKernel(bool with_file_handles);
  ~OlderKernel();
  OlderKernel(const OlderKernel&) = delete;
  OlderKernel& operator=(const OlderKernel&) = delete;
};

}  // namespace fault
