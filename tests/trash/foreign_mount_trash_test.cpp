// The guard every trash test stands on: before a test that may empty, a per-mount trash of this
// user on any file system mounted outside the test's own folder stops it (see TrashTest::SetUp).
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "support/trash_fixture.h"

namespace {

// A mountinfo line for a tmpfs mounted at mount_point (which needs no escapes here).
std::string mounted_at(const std::string& mount_point) {
  return "40 1 0:50 / " + mount_point + " rw,relatime - tmpfs dustpan-test rw\n";
}

TEST(ForeignMountTrashTest, IsAnyOutsideTheTestsFolderEvenWhenItsPathStartsTheSame) {
  TempDir dir;
  const std::string own = dir / "root";           // the test's own folder, itself mounted
  const std::string inside = own + "/volume";     // mounted inside it
  const std::string beside = own + "-neighbour";  // its path starts as own's does: outside
  for (const std::string& top : {own, inside, beside}) {
    ASSERT_TRUE(make_folders(private_mount_trash(top)));
  }
  EXPECT_EQ(foreign_mount_trash(mounted_at(own) + mounted_at(inside), own), "");
  EXPECT_EQ(foreign_mount_trash(mounted_at(own) + mounted_at(inside) + mounted_at(beside), own),
            private_mount_trash(beside));
}

}  // namespace
