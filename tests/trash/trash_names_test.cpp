// The names items take inside a trash.
#include "platform/posix/trash/trash_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fault_injection.h"
#include "support/label_name.h"
#include "support/temp_dir.h"

namespace {

using namespace trash;

struct CandidateCase {
  const char* label;
  std::string name;
  std::uint32_t number;
  unsigned name_max;
  std::string expected;
};

class CandidateTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateTest, FitsTheNameLimitOnACharacterBoundary) {
  const CandidateCase& c = GetParam();
  const std::string candidate = TrashNames(c.name_max).candidate(c.name, c.number);
  EXPECT_EQ(candidate, c.expected);
  EXPECT_LE(candidate.size() + 10, c.name_max);  // with ".trashinfo"
}

const std::string kSun = "\xE6\x97\xA5";  // three bytes
std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Names, CandidateTest,
    ::testing::Values(CandidateCase{"own_name", "report.txt", 1, 255, "report.txt"},
                      CandidateCase{"suffixed", "report.txt", 12, 255, "report.txt.12"},
                      CandidateCase{"longest_ascii", std::string(255, 'a'), 1, 255,
                                    std::string(245, 'a')},
                      CandidateCase{"longest_ascii_suffixed", std::string(255, 'a'), 12, 255,
                                    std::string(242, 'a') + ".12"},
                      // 245 bytes would split the 82nd character: cut to 81 whole characters.
                      CandidateCase{"multibyte", repeat(kSun, 85), 1, 255, repeat(kSun, 81)},
                      CandidateCase{"four_byte", repeat("\xF0\x9F\x97\x91", 63), 2, 255,
                                    repeat("\xF0\x9F\x97\x91", 60) + ".2"}),
    LabelName());

// A name that is not UTF-8 can be all continuation bytes: no character is split by cutting
// inside a run longer than any UTF-8 sequence has, so at most three bytes are given up.
INSTANTIATE_TEST_SUITE_P(BytesThatAreNotUtf8, CandidateTest,
                         ::testing::Values(CandidateCase{"only_continuation_bytes",
                                                         std::string(255, '\x80'), 1, 255,
                                                         std::string(245, '\x80')},
                                           CandidateCase{"continuation_bytes_after_a_lead",
                                                         "\xE6" + std::string(254, '\x97'), 3, 255,
                                                         "\xE6" + std::string(242, '\x97') + ".3"},
                                           CandidateCase{"latin_1", repeat("caf\xE9", 70), 1, 255,
                                                         repeat("caf\xE9", 61) + "c"}),
                         LabelName());

class TrashNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { fd_ = ::open(info_.path().c_str(), O_RDONLY | O_DIRECTORY); }
  void TearDown() override { ::close(fd_); }
  void make_records(const std::string& name, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t n = from; n <= to; ++n) {
      ASSERT_TRUE(
          write_file(info_ / (n == 1 ? name : name + "." + std::to_string(n)) + ".trashinfo", ""));
    }
  }
  TempDir info_;
  int fd_ = -1;
};

TEST_F(TrashNamesTest, FindsAFreeSuffixWithAFewProbesThenStepsByOne) {
  make_records("report", 1, 1000);  // report, report.2 ... report.1000
  TrashNames names(255);
  EXPECT_EQ(names.first_try("report"), 1u);  // nothing is known before a collision
  long probes = 0;
  {
    fault::Injection counting({});
    EXPECT_EQ(names.after_collision("report", 1, fd_), 1001u);
    probes = counting.calls();
  }
  EXPECT_LE(probes, 25);  // gallop and bisect, not one probe per record
  names.taken("report", 1001);
  EXPECT_EQ(names.first_try("report"), 1002u);
  // Taken meanwhile by a concurrent run: one step further, with no probing.
  {
    fault::Injection counting({});
    EXPECT_EQ(names.after_collision("report", 1002, fd_), 1003u);
    EXPECT_EQ(counting.calls(), 0);
  }
}

TEST_F(TrashNamesTest, AHoleIsFineAndOtherNamesAreUntouched) {
  make_records("a", 1, 2);
  make_records("a", 7, 7);  // a.3 to a.6 were restored or emptied
  make_records("a.2", 1, 1);
  TrashNames names(255);
  const std::uint32_t next = names.after_collision("a", 1, fd_);
  EXPECT_FALSE(exists(info_ / ("a." + std::to_string(next) + ".trashinfo")));
  EXPECT_GE(next, 3u);
  EXPECT_EQ(names.after_collision("b", 1, fd_), 2u);  // b collided but has no suffixes yet
  EXPECT_EQ(names.first_try("a.2"), 1u);
}

}  // namespace
