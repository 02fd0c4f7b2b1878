// A mount's trash is reached by the path the mount table gives, which someone may change between
// the reading of the table and the opening of the path: any user may mount a FUSE file system
// on a folder of theirs, rename a folder above it and leave a link in its place, so that the path
// leads into a folder of the user's that is no mount at all. Staged in process at that moment.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/trash/trash.h"
#include "support/fault_injection.h"
#include "support/trash_fixture.h"

namespace {

class MountPointSwapTest : public InProcessTrashTest {};

TEST_F(MountPointSwapTest, APathThatNoLongerLeadsToItsMountIsNoTrashOfIt) {
  // Someone else's mount, showing a trash of the user's (a FUSE server shows what it likes), and
  // a copy of a stick the user keeps, trash and all.
  const std::string theirs = fs_ + "/theirs";
  ASSERT_TRUE(mount_tmpfs_at(theirs + "/stick"));
  ASSERT_TRUE(make_folders(theirs + "/stick/.Trash-" + std::to_string(::geteuid()) + "/files"));
  const std::string copy = fs_ + "/backup/stick/.Trash-" + std::to_string(::geteuid());
  ASSERT_TRUE(make_folders(copy + "/files"));
  ASSERT_TRUE(make_folders(copy + "/info"));
  ASSERT_TRUE(write_file(copy + "/files/precious", "p"));
  ASSERT_TRUE(write_file(copy + "/info/precious.trashinfo",
                         "[Trash Info]\nPath=precious\nDeletionDate=2026-01-01T00:00:00\n"));
  const std::string mount_point = theirs + "/stick";
  bool swapped = false;
  {
    fault::Interposition aimed([&](const fault::CallSite& site) {
      if (site.call == fault::Call::kOpenat && site.path == mount_point && !swapped) {
        swapped = ::rename(theirs.c_str(), (fs_ + "/moved").c_str()) == 0 &&
                  ::symlink((fs_ + "/backup").c_str(), theirs.c_str()) == 0;
      }
      return 0;
    });
    trash::empty_every_trash();
  }
  ASSERT_TRUE(swapped);
  EXPECT_EQ(read_file(copy + "/files/precious"), "p");
  EXPECT_TRUE(exists(copy + "/info/precious.trashinfo"));
}

}  // namespace
