/*
 * Sums the Dirty and Writeback lines of /proc/meminfo in KiB: unwritten_kib reads the file,
 * unwritten_kib_in parses its text, and kib_of handles one label.
 */
#include "platform/posix/trash/unwritten_data.h"

#include <string>

#include "platform/posix/trash/kernel_files.h"

namespace trash {
namespace {

// The KiB of meminfo's line that starts with label ("Dirty:        1234 kB"), or 0.
std::uint64_t kib_of(std::string_view meminfo, std::string_view label) {
  std::size_t at = 0;
  // at is always 0 or just past a newline, so a label matches only at a line's start.
  while (meminfo.substr(at, label.size()) != label) {
    at = meminfo.find('\n', at);
    if (at == std::string_view::npos) return 0;
    ++at;
  }
  at += label.size();
  while (at < meminfo.size() && meminfo[at] == ' ') ++at;
  std::uint64_t kib = 0;
  // Digits stop at the first non-digit, so "1234 kB" gives 1234.
  for (; at < meminfo.size() && meminfo[at] >= '0' && meminfo[at] <= '9'; ++at) {
    kib = kib * 10 + static_cast<std::uint64_t>(meminfo[at] - '0');
  }
  return kib;
}

}  // namespace

std::uint64_t unwritten_kib_in(std::string_view meminfo) {
  return kib_of(meminfo, "Dirty:") + kib_of(meminfo, "Writeback:");
}

int unwritten_kib(std::uint64_t* kib) {
  std::string meminfo;
  if (const int errno_value = read_kernel_file("/proc/meminfo", &meminfo); errno_value != 0) {
    return errno_value;
  }
  *kib = unwritten_kib_in(meminfo);
  return 0;
}

}  // namespace trash
