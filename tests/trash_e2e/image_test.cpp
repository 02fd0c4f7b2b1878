// The images the per-mount tests stand for real disks and sticks with: each is the file system it
// says, and the ones whose permissions are made up by the driver show it the way dustpan must
// notice, a folder made 0700 reading back otherwise.
#include <sys/stat.h>
#include <sys/statfs.h>

#include <string>

#include "support/label_name.h"
#include "support/trash_fixture.h"

namespace {

struct ImageCase {
  std::string label;
  ImageKind kind;
  std::string fs_type;  // as mountinfo names it
  mode_t folder_0700_reads;
};

class ImageTest : public MountedTrashTest, public ::testing::WithParamInterface<ImageCase> {};

std::string fs_type_at(const std::string& path) {
  // The last field before the source in mountinfo would do too; findmnt is simpler to read.
  const ProcessResult found =
      run_process({"findmnt", "-n", "-o", "FSTYPE", path}, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
  return found.out.substr(0, found.out.find('\n'));
}

TEST_P(ImageTest, IsTheFileSystemItSaysWithThePermissionsItKeeps) {
  const std::string top = root_ / "disk";
  if (!mount_image(GetParam().kind, top)) return;
  EXPECT_EQ(fs_type_at(top), GetParam().fs_type);
  const std::string folder = top + "/private";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, GetParam().folder_0700_reads);
  ASSERT_EQ(::stat(top.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageTest,
                         ::testing::Values(ImageCase{"ext4", ImageKind::kExt4, "ext4", 0700},
                                           ImageCase{"xfs", ImageKind::kXfs, "xfs", 0700},
                                           ImageCase{"btrfs", ImageKind::kBtrfs, "btrfs", 0700},
                                           ImageCase{"ntfs", ImageKind::kNtfs, "fuseblk", 0777},
                                           ImageCase{"exfat", ImageKind::kExfat, "fuseblk", 0777}),
                         LabelName());

}  // namespace
