// The one place where a system call interrupted by a signal is made again (SQLite's robust_open
// does the same): the call table's wrappers use it, and so do the calls of the portal client that
// the table does not carry (sockets).
#pragma once

#include <cerrno>

namespace trash {

// Runs call again for as long as a signal interrupts it. call answers as the system call does,
// -1 (or any negative value) with errno set; the last answer is returned, errno as it left it.
template <typename Call>
auto retrying(Call call) {
  decltype(call()) answer;
  do {
    answer = call();
  } while (answer < 0 && errno == EINTR);
  return answer;
}

}  // namespace trash
