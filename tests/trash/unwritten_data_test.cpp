/*
 * Checks that unwritten_kib_in sums the Dirty and Writeback lines of meminfo text into kibibytes,
 * running a table of texts and their expected totals through one parameterized test.
 */
#include "platform/posix/trash/unwritten_data.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/label_name.h"

namespace {

struct MeminfoCase {
  const char* label;
  const char* meminfo;
  std::uint64_t kib;
};

class UnwrittenDataTest : public ::testing::TestWithParam<MeminfoCase> {};

TEST_P(UnwrittenDataTest, IsDirtyAndWritebackInKib) {
  EXPECT_EQ(trash::unwritten_kib_in(GetParam().meminfo), GetParam().kib);
}

// From the kernel's layout, 29392 + 512 = 29904; WritebackTmp and Dirtyish are not counted, and
// text with neither line, or no text at all, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnwrittenDataTest,
    ::testing::Values(MeminfoCase{"as_the_kernel_writes_it",
                                  "MemTotal:       24684224 kB\nSwapFree:              0 kB\n"
                                  "Dirty:             29392 kB\nWriteback:           512 kB\n"
                                  "AnonPages:        611776 kB\nWritebackTmp:          7 kB\n",
                                  29904},
                      MeminfoCase{"writeback_only", "Writeback:    12 kB\nDirty:  0 kB\n", 12},
                      MeminfoCase{"neither_line", "MemTotal: 1 kB\nDirtyish: 5 kB\n", 0},
                      MeminfoCase{"empty", "", 0}),
    LabelName());

}  // namespace
