// Runtime-library services on POSIX: the status line and decimal number parsing.
#include <cstdio>

#include "platform/platform.h"
#include "platform/text/decimal.h"

namespace platform {

void write_status_line(const char* line, std::size_t length) {
  std::fwrite(line, 1, length, stdout);
  std::fflush(stdout);
}

// Base 10 is the only base the core asks for. Any other is answered as if no number began the
// text, so that a caller relying on another base gets a plain "no number", not a wrong value.
std::uint64_t _wcstoui64(const char16_t* text, char16_t** end, int base) {
  if (base != 10) {
    if (end) *end = const_cast<char16_t*>(text);
    return 0;
  }
  return text::parse_decimal(text, end);
}

}  // namespace platform
