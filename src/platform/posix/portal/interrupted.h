// The one place where a system call interrupted by a signal is made again. Every call of the
// portal code that can fail with EINTR goes through it.
#pragma once

#include <cerrno>

namespace portal {

// Calls call() until it succeeds (a result of 0 or more) or fails for another reason; errno is
// left as the last failure set it.
template <typename Call>
auto retry_interrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace portal
