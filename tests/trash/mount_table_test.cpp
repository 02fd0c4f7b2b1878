// Reading the mount table.
#include "platform/posix/trash/mount_table.h"

#include <sys/sysmacros.h>

#include <gtest/gtest.h>

namespace {

using namespace trash;

TEST(MountTableTest, ParsesMountinfoLines) {
  const auto mounts = parse_mount_table(
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "27 1 254:3 / / rw,relatime shared:1 master:2 - ext4 /dev/vda rw\n"
      "40 27 0:40 /sub /mnt/my\\040disk\\134x nosuid,ro - tmpfs none rw\n"
      "garbage line\n");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].id, 21u);
  EXPECT_EQ(mounts[0].fs_type, "proc");
  EXPECT_TRUE(is_pseudo_file_system(mounts[0].fs_type));
  EXPECT_EQ(mounts[1].device, makedev(254, 3));
  EXPECT_EQ(mounts[1].fs_type, "ext4");
  EXPECT_EQ(mounts[1].mount_point, "/");
  EXPECT_FALSE(is_pseudo_file_system(mounts[1].fs_type));
  EXPECT_EQ(mounts[2].mount_point, "/mnt/my disk\\x");
  EXPECT_FALSE(is_pseudo_file_system(mounts[2].fs_type));  // tmpfs holds real files
  // Read-only is the mount's own option, before the separator; the file system's come after.
  EXPECT_FALSE(mounts[1].read_only);
  EXPECT_TRUE(mounts[2].read_only);
  EXPECT_EQ(find_mount(mounts, 40), &mounts[2]);
  EXPECT_EQ(find_mount(mounts, 99), nullptr);
}

}  // namespace
