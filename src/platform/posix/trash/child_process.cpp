#include "platform/posix/trash/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

// What the child writes: the report, and whether it may be waited for.
struct Header {
  bool ends_at_once;
};

// The child's whole life. prctl, getppid and _exit go straight to the system: the call table of
// the tests never starts a child.
[[noreturn]] void be_the_child(const std::function<bool(void*)>& work, std::size_t size,
                               OwnedFd write_end, pid_t parent) {
  // Stopping the parent stops the work, as it did when the work was the parent's own.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
  for (int standard = 0; standard <= 2; ++standard) OwnedFd(standard).close();
  const std::unique_ptr<char[]> message(new char[sizeof(Header) + size]());
  const Header header{work(message.get() + sizeof(Header))};
  std::memcpy(message.get(), &header, sizeof header);
  write_all(write_end.get(), message.get(), sizeof(Header) + size);
  // Nothing of the parent's is the child's to end: no destructors, no buffers flushed twice.
  ::_exit(0);
}

// Reads size bytes into buffer: 0, or the errno that cut the reading short (ECHILD at the end).
int read_exactly(int fd, char* buffer, std::size_t size) {
  while (size > 0) {
    std::size_t count = 0;
    if (const int errno_value = read_some(fd, buffer, size, &count); errno_value != 0) {
      return errno_value;
    }
    if (count == 0) return ECHILD;
    buffer += count;
    size -= count;
  }
  return 0;
}

}  // namespace

ChildRun run_in_child(const std::function<bool(void* report)>& work, void* report,
                      std::size_t size) {
  OwnedFd read_end, write_end;
  const pid_t parent = ::getpid();
  pid_t child = 0;
  if (make_pipe(&read_end, &write_end) != 0 || start_child(&child) != 0) {
    return ChildRun::kNotStarted;
  }
  if (child == 0) be_the_child(work, size, std::move(write_end), parent);
  write_end.close();
  const std::unique_ptr<char[]> message(new char[sizeof(Header) + size]);
  const bool reported = read_exactly(read_end.get(), message.get(), sizeof(Header) + size) == 0;
  Header header{true};
  if (reported) {
    std::memcpy(&header, message.get(), sizeof header);
    std::memcpy(report, message.get() + sizeof(Header), size);
  }
  if (header.ends_at_once) wait_for_child(child);
  return reported ? ChildRun::kReported : ChildRun::kDied;
}

}  // namespace trash
