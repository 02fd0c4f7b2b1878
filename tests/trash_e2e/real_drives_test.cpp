// Trashing and emptying on the drives a desktop mounts, made from images of their own: what the
// file manager and the peer tools do there, dustpan does, and what they refuse, it refuses. Each
// test runs dustpan and the peers as an ordinary user, in a private mount namespace.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/label_name.h"
#include "support/other_user.h"
#include "support/status_lines.h"

namespace {

constexpr char kAccessDenied[] = "error -2147024891\n";   // HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)
constexpr char kNotSameDevice[] = "error -2147024879\n";  // ... (ERROR_NOT_SAME_DEVICE)

const std::vector<std::string> kRootPath = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};

class SubvolumeTest : public OtherUserTrashTest {
 protected:
  void SetUp() override {
    OtherUserTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The home on a btrfs disk, as a distribution installs it.
    if (!mount_image(ImageKind::kBtrfs, home(), kOtherUser)) return;
    make_user_folder(home() + "/work");
  }

  // A subvolume of the user's, as podman or machinectl make one, with a tree inside.
  void make_subvolume(const std::string& path) {
    const ProcessResult made = run_process({"btrfs", "subvolume", "create", path}, kRootPath);
    ASSERT_EQ(made.status, 0) << made.err;
    give_away(path);
    make_user_folder(path + "/etc");
    make_user_file(path + "/etc/hostname", "vm");
    make_user_file(path + "/disk.img", "disk");
  }
};

TEST_F(SubvolumeTest, IsTrashedAndThenEmptied) {
  const std::string vm = home() + "/work/vm";
  ASSERT_NO_FATAL_FAILURE(make_subvolume(vm));
  // A rename on one mount: the subvolume goes to the home trash like any folder.
  ASSERT_EQ(trash_as_user({vm}).out, "ok 0\n");
  ASSERT_TRUE(exists(home_trash() + "/files/vm/etc/hostname"));
  // A subvolume has a device number of its own but is no mount: it goes, with rmdir at the end.
  const ProcessResult r = empty_as_user();
  EXPECT_EQ(r.out, "ok 0\n") << r.err;
  EXPECT_TRUE(entries(home_trash()).empty());
  EXPECT_TRUE(record_names(home_trash()).empty());
  EXPECT_EQ(empty_as_user().out, kAlreadyEmptyLine);
}

TEST_F(SubvolumeTest, AMountOfTheSameFileSystemInsideTheTrashIsKept) {
  // A bind mount shares the device of the disk it comes from, and a subvolume mounted by itself
  // is a mount too: neither is the trash's to delete, whatever their device numbers say.
  const std::string vm = home() + "/work/vm";
  ASSERT_NO_FATAL_FAILURE(make_subvolume(vm));
  make_user_folder(home() + "/work/kept");
  make_user_file(home() + "/work/kept/precious", "p");
  make_user_folder(home() + "/work/tree");
  make_user_folder(home() + "/work/tree/bound");
  make_user_folder(home() + "/work/tree/subvolume");
  ASSERT_EQ(trash_as_user({home() + "/work/tree"}).out, "ok 0\n");
  ASSERT_TRUE(bind_mount(home() + "/work/kept", home_trash() + "/files/tree/bound"));
  ASSERT_TRUE(bind_mount(vm, home_trash() + "/files/tree/subvolume"));
  EXPECT_EQ(empty_as_user().out, kNotSameDevice);
  EXPECT_EQ(read_file(home() + "/work/kept/precious"), "p");
  EXPECT_EQ(read_file(vm + "/etc/hostname"), "vm");
  EXPECT_EQ(record_names(home_trash()), std::vector<std::string>{"tree.trashinfo"});
}

}  // namespace
