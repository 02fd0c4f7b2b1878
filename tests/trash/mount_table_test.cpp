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
  EXPECT_EQ(mounts[1].root, "/");
  EXPECT_EQ(mounts[1].source, "/dev/vda");
  EXPECT_EQ(mounts[2].root, "/sub");
  EXPECT_EQ(mounts[2].mount_point, "/mnt/my disk\\x");
  EXPECT_FALSE(is_pseudo_file_system(mounts[2].fs_type));  // tmpfs holds real files
  // Read-only is the mount's own option, before the separator; the file system's come after.
  EXPECT_FALSE(mounts[1].read_only);
  EXPECT_TRUE(mounts[2].read_only);
  EXPECT_EQ(find_mount(mounts, 40), &mounts[2]);
  EXPECT_EQ(find_mount(mounts, 99), nullptr);
}

// Where the desktop shows a mount's trash, as GLib decides it: by file system, by source, by
// mount point, and by the folder of the file system that is mounted.
struct InternalCase {
  const char* line;  // a mountinfo line
  bool internal;
};

TEST(MountTableTest, TellsSystemMountsFromTheUsersDrivesAsGLibDoes) {
  const InternalCase kCases[] = {
      {"50 1 8:17 / /media/ann/STICK rw - vfat /dev/sdb1 rw", false},
      {"51 1 7:0 / /run/media/ann/disk\040image rw - ext4 /dev/loop0 rw", false},
      {"52 1 0:60 / /home/ann/net rw - fuse.sshfs ann@host:/srv rw", false},
      {"53 1 0:61 / /home/ann/c rw - fuse.fuse-overlayfs fuse-overlayfs rw", false},
      {"54 1 0:62 / /data/nfs rw - nfs4 host:/export rw", false},
      {"55 1 0:63 / /home/ann/.gvfsx rw - ext4 /dev/sdc1 rw", false},
      // File systems the system keeps to itself, whatever their mount point.
      {"60 1 0:40 / /home/ann/ram rw - tmpfs ram rw", true},
      {"61 1 0:41 / /home/ann/merged rw - overlay overlay rw", true},
      {"62 1 0:42 / /home/ann/g rw - fuse.gvfsd-fuse gvfsd-fuse rw", true},
      {"63 1 0:43 / /home/ann/p rw - proc proc rw", true},
      {"64 1 0:44 / /home/ann/b rw - binfmt_misc binfmt_misc rw", true},
      // Sources that are no drive: exactly these names, not a loop device's.
      {"70 1 0:45 / /home/ann/n rw - ext4 none rw", true},
      {"71 1 7:1 / /home/ann/l rw - ext4 /dev/loop rw", true},
      // The folders of the system, exactly, and anything below /dev, /proc and /sys.
      {"80 1 8:1 / / rw - ext4 /dev/sda1 rw", true},
      {"81 1 8:2 / /home rw - ext4 /dev/sda2 rw", true},
      {"82 1 8:3 / /mnt rw - ext4 /dev/sda3 rw", true},
      {"83 1 8:4 / /mnt/data rw - ext4 /dev/sda4 rw", false},
      {"84 1 8:5 / /srv rw - xfs /dev/sda5 rw", true},
      {"85 1 8:6 / /var/tmp rw - ext4 /dev/sda6 rw", true},
      {"86 1 8:7 / /run rw - ext4 /dev/sda7 rw", true},
      {"87 1 8:8 / /dev/disk rw - ext4 /dev/sda8 rw", true},
      {"88 1 8:9 / /sys/x rw - ext4 /dev/sda9 rw", true},
      {"89 1 8:10 / /devices rw - ext4 /dev/sda10 rw", false},
      {"90 1 8:11 / /home/ann/.gvfs rw - ext4 /dev/sda11 rw", true},
      // A folder of a file system mounted on its own: a bind mount, a btrfs subvolume by name.
      {"95 1 8:12 /photos /home/ann/photos rw - ext4 /dev/sdb2 rw", true},
      {"96 1 0:50 /@data /data rw - btrfs /dev/sdb3 rw", true},
  };
  for (const InternalCase& c : kCases) {
    const std::vector<Mount> mounts = parse_mount_table(std::string(c.line) + "\n");
    ASSERT_EQ(mounts.size(), 1u) << c.line;
    EXPECT_EQ(is_system_internal(mounts[0]), c.internal) << c.line;
  }
}

}  // namespace
