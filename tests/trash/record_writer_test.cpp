// Placing a record: whole under a free name, or not at all.
#include "platform/posix/trash/record_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "support/fault_injection.h"
#include "support/temp_dir.h"

namespace {

using namespace trash;

class PlaceRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::open(info_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }
  TempDir info_;
  int fd_ = -1;
};

TEST_F(PlaceRecordTest, WritesAPrivateRecordAndNeverOverwritesOne) {
  EXPECT_EQ(place_record(fd_, "a.trashinfo", "first"), 0);
  struct stat st;
  ASSERT_EQ(::stat((info_ / "a.trashinfo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(place_record(fd_, "a.trashinfo", "second"), EEXIST);
  EXPECT_EQ(read_file(info_ / "a.trashinfo"), "first");
  // A link in the record's place is taken, not followed.
  ASSERT_EQ(::symlink("elsewhere", (info_ / "b.trashinfo").c_str()), 0);
  EXPECT_EQ(place_record(fd_, "b.trashinfo", "x"), EEXIST);
  EXPECT_FALSE(exists(info_ / "elsewhere"));
}

// The calls of one placing: open, write, close. Whichever fails, nothing is left behind.
TEST_F(PlaceRecordTest, AFailureLeavesNoRecord) {
  for (long call = 1; call <= 3; ++call) {
    int result;
    {
      fault::Injection injection({call, fault::Mode::kOnce, ENOSPC, false});
      result = place_record(fd_, "r.trashinfo", "[Trash Info]\n");
    }
    EXPECT_EQ(result, ENOSPC) << "call " << call;
    EXPECT_FALSE(exists(info_ / "r.trashinfo")) << "call " << call;
  }
}

}  // namespace
