// Trashing and emptying on the drives a desktop mounts, made from images of their own: what the
// file manager and the peer tools do there, dustpan does, and what they refuse, it refuses. Each
// test runs dustpan and the peers as an ordinary user, in a private mount namespace.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/label_name.h"
#include "support/other_user.h"
#include "support/status_lines.h"

namespace {

const std::vector<std::string> kRootPath = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};

// NTFS through ntfs-3g as udisks mounts it, and exFAT with umask=000: the disk keeps no modes,
// so every folder reads writable by all. The file manager and the peers trash there anyway.
struct DriveCase {
  const char* label;
  ImageKind kind;
};

class DriveWithoutModesTest : public OtherUserTrashTest,
                              public ::testing::WithParamInterface<DriveCase> {
 protected:
  void SetUp() override {
    OtherUserTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // In the home, where the file manager shows a drive's trash (as under /media).
    drive_ = home() + "/usb";
    if (!mount_image(GetParam().kind, drive_, kNobody)) return;
  }
  std::string drive_trash() const { return user_mount_trash(drive_); }

  std::string drive_;
};

TEST_P(DriveWithoutModesTest, TrashesWhereTheFileManagerShowsItAndEmptiesWhatPeersTrashed) {
  if (!file_manager_available() || !peers_available({"trash-put"})) return;
  // The driver gives every file to the user the drive was mounted for.
  for (const char* name : {"photo.jpg", "by gio", "by trash-put"}) {
    ASSERT_TRUE(write_file(drive_ + "/" + name, name));
  }
  const ProcessResult r = trash_as_user({drive_ + "/photo.jpg"});
  EXPECT_EQ(r.out, "ok 0\n") << r.err;
  EXPECT_EQ(entries(drive_trash()).at("photo.jpg").path, "photo.jpg");
  EXPECT_EQ(file_manager_list(), std::vector<std::string>{drive_ + "/photo.jpg"});

  const ProcessResult gio = as_user({"gio", "trash", drive_ + "/by gio"});
  ASSERT_EQ(gio.status, 0) << gio.err;
  const ProcessResult put = as_user({"trash-put", drive_ + "/by trash-put"});
  ASSERT_EQ(put.status, 0) << put.err;
  ASSERT_EQ(entries(drive_trash()).size(), 3u);
  const ProcessResult emptied = empty_as_user();
  EXPECT_EQ(emptied.out, "ok 0\n") << emptied.err;
  EXPECT_TRUE(entries(drive_trash()).empty());
  EXPECT_TRUE(record_names(drive_trash()).empty());
  EXPECT_TRUE(file_manager_list().empty());
  // Finding out that the drive keeps no modes left nothing behind.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(drive_trash())) {
    left.push_back(entry.path().filename());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"files", "info"}));
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveWithoutModesTest,
                         ::testing::Values(DriveCase{"ntfs", ImageKind::kNtfs},
                                           DriveCase{"exfat", ImageKind::kExfat}),
                         LabelName());

// Where modes are real, a trash of the user's that others may write in is someone's trap: it
// stays unused and reported, even though it reads like the trash of a drive without modes.
class DriveWithModesTest : public OtherUserTrashTest,
                           public ::testing::WithParamInterface<DriveCase> {};

TEST_P(DriveWithModesTest, ATrashOthersMayWriteInIsStillRefused) {
  const std::string disk = root_ / "disk";
  if (!mount_image(GetParam().kind, disk, kNobody)) return;
  const std::string trash = user_mount_trash(disk);
  for (const std::string& folder : {trash, trash + "/files", trash + "/info"}) {
    make_user_folder(folder);
  }
  ASSERT_EQ(::chmod(trash.c_str(), 0777), 0);
  make_user_file(trash + "/files/planted", "p");
  make_user_file(disk + "/item", "i");
  EXPECT_EQ(trash_as_user({disk + "/item"}).out, "ok 0 aborted\n");
  EXPECT_EQ(read_file(disk + "/item"), "i");
  EXPECT_EQ(empty_as_user().out, kEmptyAccessDeniedLine);
  EXPECT_EQ(read_file(trash + "/files/planted"), "p");
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveWithModesTest,
                         ::testing::Values(DriveCase{"ext4", ImageKind::kExt4},
                                           DriveCase{"xfs", ImageKind::kXfs},
                                           DriveCase{"btrfs", ImageKind::kBtrfs}),
                         LabelName());

class TwiceMountedDriveTest : public OtherUserTrashTest {};

TEST_F(TwiceMountedDriveTest, IsEmptiedThroughTheMountThatCanChangeIt) {
  // A read-only bind of a disk comes first in the mount table, a writable mount of it after: one
  // trash, which emptying through the first would leave full (read-only file system).
  const std::string first = root_ / "first";
  if (!mount_image(ImageKind::kExt4, first, kNobody)) return;
  const std::string second = root_ / "second";
  ASSERT_TRUE(bind_mount(first, second));
  ASSERT_EQ(::mount(nullptr, first.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  make_user_file(second + "/x", "x");
  ASSERT_EQ(trash_as_user({second + "/x"}).out, "ok 0\n");
  const ProcessResult r = empty_as_user();
  EXPECT_EQ(r.out, "ok 0\n") << r.err;
  EXPECT_TRUE(entries(user_mount_trash(second)).empty());
  EXPECT_TRUE(record_names(user_mount_trash(second)).empty());
  EXPECT_EQ(empty_as_user().out, kAlreadyEmptyLine);
}

class SubvolumeTest : public OtherUserTrashTest {
 protected:
  void SetUp() override {
    OtherUserTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The home on a btrfs disk, as a distribution installs it.
    if (!mount_image(ImageKind::kBtrfs, home(), kNobody)) return;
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
  EXPECT_EQ(empty_as_user().out, kEmptyNotSameDeviceLine);
  EXPECT_EQ(read_file(home() + "/work/kept/precious"), "p");
  EXPECT_EQ(read_file(vm + "/etc/hostname"), "vm");
  EXPECT_EQ(record_names(home_trash()), std::vector<std::string>{"tree.trashinfo"});
}

}  // namespace
