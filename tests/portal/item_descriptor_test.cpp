// Opening items for the portal as GLib does: files read-write and not through a link, folders
// as O_PATH without O_NOFOLLOW (which the portal refuses), links refused, and a trailing slash
// meaning a folder.
#include "platform/posix/portal/item_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"

namespace {

using portal::OpenVerdict;

class ItemDescriptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_file(dir_ / "file", "x"));
    ASSERT_EQ(::mkdir((dir_ / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("file", (dir_ / "link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink("folder", (dir_ / "link-to-folder").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  }
  TempDir dir_;
};

TEST_F(ItemDescriptorTest, OpensEachKindAsThePortalWantsIt) {
  const struct {
    const char* name;
    bool must_be_folder;
    OpenVerdict verdict;
    int errno_value;
    int access_flags;  // F_GETFL & (O_ACCMODE | O_PATH | O_NOFOLLOW) of the descriptor
  } kCases[] = {
      {"file", false, OpenVerdict::kOpened, 0, O_RDWR | O_NOFOLLOW},
      {"fifo", false, OpenVerdict::kOpened, 0, O_RDWR | O_NOFOLLOW},  // without blocking
      {"folder", false, OpenVerdict::kOpened, 0, O_PATH},
      {"folder", true, OpenVerdict::kOpened, 0, O_PATH},
      {"link-to-file", false, OpenVerdict::kSymbolicLink, 0, 0},
      {"link-to-folder", false, OpenVerdict::kSymbolicLink, 0, 0},
      {"link-to-folder", true, OpenVerdict::kSymbolicLink, 0, 0},
      {"link-to-file", true, OpenVerdict::kFailed, ENOTDIR, 0},
      {"file", true, OpenVerdict::kFailed, ENOTDIR, 0},
      {"missing", false, OpenVerdict::kFailed, ENOENT, 0},
      {"file/below", false, OpenVerdict::kFailed, ENOTDIR, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.must_be_folder ? "/" : ""));
    const portal::ItemDescriptor item = portal::open_item(dir_ / c.name, c.must_be_folder);
    EXPECT_EQ(item.verdict, c.verdict);
    EXPECT_EQ(item.errno_value, c.errno_value);
    EXPECT_EQ(item.fd.is_open(), c.verdict == OpenVerdict::kOpened);
    if (!item.fd.is_open()) continue;
    EXPECT_EQ(::fcntl(item.fd.get(), F_GETFL) & (O_ACCMODE | O_PATH | O_NOFOLLOW), c.access_flags);
    EXPECT_EQ(item.folder, (c.access_flags & O_PATH) != 0);
    EXPECT_NE(::fcntl(item.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    // The descriptor is the item named, not what a link leads to.
    struct stat opened, named;
    ASSERT_EQ(::fstat(item.fd.get(), &opened), 0);
    ASSERT_EQ(::lstat((dir_ / c.name).c_str(), &named), 0);
    EXPECT_EQ(opened.st_ino, named.st_ino);
  }
}

}  // namespace
