// A system without /proc (a chroot, a minimal sandbox) does not tell what is mounted: an item on
// another mount than the home trash's, and the trashes of other mounts, are answered as such,
// not as missing, and the home trash still works.
#include "support/trash_fixture.h"

namespace {

constexpr char kNotImplemented[] = "error -2147024776\n";  // HRESULT_FROM_WIN32(120)

class WithoutProcTest : public MountedTrashTest {};

TEST_F(WithoutProcTest, AnItemOnAnotherMountIsNotCalledMissing) {
  const std::string disk = root_ / "disk";
  if (!mount_image(ImageKind::kExt4, disk)) return;
  ASSERT_TRUE(write_file(disk + "/far", "f"));
  ASSERT_TRUE(write_file(path("near"), "n"));
  ASSERT_TRUE(mount_at("none", "/proc", "tmpfs", 0, "mode=0755"));

  const ProcessResult r = trash({disk + "/far", path("near")});
  EXPECT_EQ(r.out, "error 120\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(disk + "/far"), "f");
  EXPECT_EQ(entries(home_trash()).at("near").path, path("near"));
  // The home trash is emptied; what else there may be cannot be found.
  EXPECT_EQ(empty().out, kNotImplemented);
  EXPECT_TRUE(entries(home_trash()).empty());
  EXPECT_TRUE(record_names(home_trash()).empty());
}

}  // namespace
