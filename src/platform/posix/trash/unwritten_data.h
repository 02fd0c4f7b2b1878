// How much data this machine holds that it has not yet written to its disks: what a syncfs
// would have to wait for, if all of it were on that one file system.
#pragma once

#include <cstdint>
#include <string_view>

namespace trash {

// The Dirty and Writeback lines of /proc/meminfo, in KiB, into *kib: 0, or the errno that kept
// them from being read (no /proc, say).
int unwritten_kib(std::uint64_t* kib);

// The same from meminfo's text; lines missing or not understood count as 0.
std::uint64_t unwritten_kib_in(std::string_view meminfo);

}  // namespace trash
