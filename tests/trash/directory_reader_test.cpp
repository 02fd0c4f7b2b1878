// Reading a folder's entries straight from the kernel.
#include "platform/posix/trash/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "support/fault_injection.h"
#include "support/temp_dir.h"

namespace {

using namespace trash;

class DirectoryReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Enough long names to take several reads of the reader's buffer.
    for (int i = 0; i < 2000; ++i) {
      const std::string name = std::string(40, 'n') + std::to_string(i);
      ASSERT_TRUE(write_file(folder_ / name, ""));
      expected_[name] = DT_REG;
    }
    ASSERT_EQ(::mkdir((folder_ / "sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("nowhere", (folder_ / "link").c_str()), 0);
    expected_["sub"] = DT_DIR;
    expected_["link"] = DT_LNK;
    fd_ = ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }

  // Every entry with its type, failing the test on a name seen twice.
  std::map<std::string, unsigned char> read_all(DirectoryReader* reader) {
    std::map<std::string, unsigned char> seen;
    const char* name;
    unsigned char type;
    while (reader->next(&name, &type)) {
      EXPECT_TRUE(seen.emplace(name, type).second) << name;
    }
    return seen;
  }

  TempDir folder_;
  std::map<std::string, unsigned char> expected_;
  int fd_ = -1;
};

TEST_F(DirectoryReaderTest, GivesEveryEntryOnceWithItsTypeAndNeverDotOrDotDot) {
  DirectoryReader reader(fd_);
  const auto seen = read_all(&reader);
  EXPECT_EQ(reader.error(), 0);
  // tmpfs and the usual disk file systems report types; DT_UNKNOWN would be legal too.
  for (const auto& [name, type] : seen) {
    if (type != DT_UNKNOWN) {
      EXPECT_EQ(type, expected_[name]) << name;
    }
  }
  EXPECT_EQ(seen.size(), expected_.size());
  EXPECT_EQ(seen.count("."), 0u);
  EXPECT_EQ(seen.count(".."), 0u);
}

TEST_F(DirectoryReaderTest, RestartsFromTheStartOrFromAnEntrysPosition) {
  DirectoryReader reader(fd_);
  const char* name;
  unsigned char type;
  for (int i = 0; i < 700; ++i) ASSERT_TRUE(reader.next(&name, &type));
  const std::string seven_hundredth = name;
  const off_t position = reader.position();
  read_all(&reader);
  // On another descriptor of the folder, as a walk that climbed back has.
  const int again = ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(again, 0);
  reader.restart(again, position);
  ASSERT_TRUE(reader.next(&name, &type));
  EXPECT_EQ(name, seven_hundredth);
  reader.restart(again, 0);  // the descriptor is at the end by now
  EXPECT_EQ(read_all(&reader).size(), expected_.size());
  ::close(again);
}

TEST_F(DirectoryReaderTest, RetriesAnInterruptedReadAndReportsAFailedOne) {
  {
    fault::Injection interrupted({2, fault::Mode::kOnce, EINTR, true});
    DirectoryReader reader(fd_);
    EXPECT_EQ(read_all(&reader).size(), expected_.size());
    EXPECT_EQ(reader.error(), 0);
    EXPECT_TRUE(interrupted.injected());
  }
  ASSERT_EQ(::lseek(fd_, 0, SEEK_SET), 0);
  fault::Injection failing({2, fault::Mode::kOnce, EIO, false});
  DirectoryReader reader(fd_);
  EXPECT_LT(read_all(&reader).size(), expected_.size());  // stopped after the first buffer
  EXPECT_EQ(reader.error(), EIO);
}

}  // namespace
