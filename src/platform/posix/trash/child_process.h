// Work done in a child process that nobody has to wait for. A thread waiting on a FUSE file
// system whose server has taken the request and never answers cannot be ended, not even by its
// process ending: a process holding one never ends, and whoever waits for that process waits
// for ever. So such work runs in a child: it reports through a pipe, and is waited for only when
// it says that none of its threads is left waiting; otherwise it ends on its own once the server
// answers at last (or goes), and the system reaps it.
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>

namespace trash {

enum class ChildRun {
  kReported,    // the report is filled in
  kDied,        // the child ended without reporting
  kNotStarted,  // no child could be started: the caller does the work itself
};

// Runs work in a child process with no standard input, output or error (a child left behind
// must hold no pipe of the caller's open), and copies the size bytes at report as work left them
// there. work answers whether the child ends at once: false when a thread of it is left waiting.
ChildRun run_in_child(const std::function<bool(void* report)>& work, void* report,
                      std::size_t size);

template <typename Report>
ChildRun run_in_child(const std::function<bool(Report* report)>& work, Report* report) {
  static_assert(std::is_trivially_copyable_v<Report>, "a report crosses a pipe as bytes");
  return run_in_child([&work](void* bytes) { return work(static_cast<Report*>(bytes)); }, report,
                      sizeof(Report));
}

}  // namespace trash
