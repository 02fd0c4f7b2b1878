// A home trash moved elsewhere, with a symbolic link left in its place: the peers follow the
// link, and so does dustpan, when no one else can have put it there or aimed it. The home is on
// a disk of its own, the link leads to a data disk or within the home's own.
#include <sys/stat.h>
#include <unistd.h>

#include "support/label_name.h"
#include "support/other_user.h"
#include "support/status_lines.h"

namespace {

class LinkedHomeTrashTest : public OtherUserTrashTest {
 protected:
  void SetUp() override {
    OtherUserTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!mount_image(ImageKind::kExt4, home(), kNobody)) return;
    data_ = root_ / "data";
    if (!mount_image(ImageKind::kExt4, data_, kNobody)) return;
    make_user_folder(home() + "/.local");
    make_user_folder(data_home());
    make_user_folder(data_ + "/store");
    make_user_folder(moved_trash());
    make_user_file(home() + "/notes", "n");
    make_user_file(data_ + "/photo", "p");
  }

  // Where the user moved the home trash to.
  std::string moved_trash() const { return data_ + "/store/Trash"; }
  void link_home_trash(const std::string& target) {
    ASSERT_EQ(::symlink(target.c_str(), home_trash().c_str()), 0);
    give_away(home_trash());
  }
  // An entry put in a trash by hand, with its record.
  void put_in(const std::string& trash, const std::string& name) {
    for (const char* part : {"", "/files", "/info"}) {
      if (!exists(trash + part)) make_user_folder(trash + part);
    }
    make_user_file(trash + "/files/" + name, name);
    make_user_file(trash + "/info/" + name + ".trashinfo",
                   "[Trash Info]\nPath=/x/" + name + "\nDeletionDate=2026-01-01T00:00:00\n");
  }

  std::string data_;
};

TEST_F(LinkedHomeTrashTest, OnADataDiskTakesThatDisksItemsAndIsEmptied) {
  if (!peers_available({"trash-put", "trash-list"})) return;
  ASSERT_NO_FATAL_FAILURE(link_home_trash(moved_trash()));
  // The photo goes where the home trash is; the notes, on the home's own disk, cannot go there
  // without a copy, and there is never a trash at the top of the home's disk.
  EXPECT_EQ(trash_as_user({data_ + "/photo", home() + "/notes"}).out, "ok 0 aborted\n");
  EXPECT_EQ(entries(moved_trash()).at("photo").path, data_ + "/photo");
  EXPECT_EQ(read_file(home() + "/notes"), "n");
  EXPECT_FALSE(exists(user_mount_trash(home())));
  EXPECT_FALSE(exists(user_mount_trash(data_)));

  make_user_file(data_ + "/by trash-put", "t");
  const ProcessResult put = as_user({"trash-put", data_ + "/by trash-put"});
  ASSERT_EQ(put.status, 0) << put.err;
  const ProcessResult listed = as_user({"trash-list"});
  EXPECT_NE(listed.out.find(data_ + "/photo\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(data_ + "/by trash-put\n"), std::string::npos) << listed.out;

  const ProcessResult r = empty_as_user();
  EXPECT_EQ(r.out, "ok 0\n") << r.err;
  EXPECT_TRUE(entries(moved_trash()).empty());
  EXPECT_TRUE(record_names(moved_trash()).empty());
  EXPECT_EQ(empty_as_user().out, kAlreadyEmptyLine);
}

TEST_F(LinkedHomeTrashTest, WithinTheHomesDiskTakesItsItems) {
  const std::string elsewhere = home() + "/elsewhere";
  make_user_folder(elsewhere);
  make_user_folder(elsewhere + "/Trash");
  ASSERT_NO_FATAL_FAILURE(link_home_trash(elsewhere + "/Trash"));
  EXPECT_EQ(trash_as_user({home() + "/notes"}).out, "ok 0\n");
  EXPECT_EQ(entries(elsewhere + "/Trash").at("notes").path, home() + "/notes");
  EXPECT_EQ(empty_as_user().out, "ok 0\n");
  EXPECT_TRUE(entries(elsewhere + "/Trash").empty());
}

TEST_F(LinkedHomeTrashTest, WhatHoldsItIsNeverTrashed) {
  ASSERT_NO_FATAL_FAILURE(link_home_trash(moved_trash()));
  put_in(moved_trash(), "kept");
  // The folders holding where it leads, the folders holding the link, the link itself: alone,
  // and after an item that opened the trash.
  int bystanders = 0;
  for (const std::string& item :
       {data_ + "/store", moved_trash(), home() + "/.local", home_trash()}) {
    EXPECT_EQ(trash_as_user({item}).out, "error 5\n") << item;
    const std::string bystander = data_ + "/bystander" + std::to_string(++bystanders);
    make_user_file(bystander);
    EXPECT_EQ(trash_as_user({bystander, item}).out, "error 5\n") << item;
    EXPECT_FALSE(exists(bystander));
    struct stat st;
    EXPECT_EQ(::lstat(item.c_str(), &st), 0) << item;
  }
  EXPECT_EQ(read_file(moved_trash() + "/files/kept"), "kept");
  EXPECT_FALSE(exists(user_mount_trash(data_)));
}

// The way to the moved trash may take links of the user's (or root's), "..", and folders that
// others may add to but not change (sticky), and it may end on a drive that keeps no modes, where
// every folder reads writable by all: the link is followed all the same.
TEST_F(LinkedHomeTrashTest, IsFollowedAnyWayNoOneElseCanChange) {
  make_user_folder(home() + "/disks");
  ASSERT_EQ(::symlink(data_.c_str(), (home() + "/disks/data").c_str()), 0);
  give_away(home() + "/disks/data");
  make_user_folder(home() + "/elsewhere");
  make_user_folder(home() + "/elsewhere/Trash");
  ASSERT_EQ(::mkdir((data_ + "/tmp").c_str(), 01777), 0);
  ASSERT_EQ(::chmod((data_ + "/tmp").c_str(), 01777), 0);
  make_user_folder(data_ + "/tmp/mine");
  make_user_folder(data_ + "/tmp/mine/Trash");
  make_user_file(data_ + "/video", "v");
  const std::string stick = root_ / "stick";
  if (!mount_image(ImageKind::kNtfs, stick, kNobody)) return;
  ASSERT_EQ(::mkdir((stick + "/Trash").c_str(), 0700), 0);
  ASSERT_TRUE(write_file(stick + "/song", "s"));
  const struct {
    const char* what;
    std::string link;   // what the home trash link says
    std::string trash;  // where it leads
    std::string item;
  } kWays[] = {
      {"through a link of the user's", home() + "/disks/data/store/Trash", moved_trash(),
       data_ + "/photo"},
      {"relative, up through ..", "../../elsewhere/Trash", home() + "/elsewhere/Trash",
       home() + "/notes"},
      {"through a sticky folder", data_ + "/tmp/mine/Trash", data_ + "/tmp/mine/Trash",
       data_ + "/video"},
      {"onto a drive without modes", stick + "/Trash", stick + "/Trash", stick + "/song"},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.what);
    ::unlink(home_trash().c_str());
    ASSERT_NO_FATAL_FAILURE(link_home_trash(way.link));
    EXPECT_EQ(trash_as_user({way.item}).out, "ok 0\n");
    EXPECT_EQ(entries(way.trash).count(way.item.substr(way.item.rfind('/') + 1)), 1u);
    EXPECT_EQ(empty_as_user().out, "ok 0\n");
    EXPECT_TRUE(entries(way.trash).empty());
  }
}

// Another user who may change a folder on the way to the moved trash can aim the link elsewhere
// without touching it, at any folder of the user's there: emptying would reach whatever files/
// that folder holds (a web site's, a project's). A stranger, not the test's root, does it.
struct AimCase {
  const char* label;
  const char* command;  // run by the stranger in the shared folder, which holds Trash and site
};

class AimedLinkTest : public LinkedHomeTrashTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(AimedLinkTest, AFolderOthersMayChangeOnTheWayKeepsItUnused) {
  const std::string shared = data_ + "/team";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  make_user_folder(shared + "/Trash");
  ASSERT_NO_FATAL_FAILURE(link_home_trash(shared + "/Trash"));
  const std::string site = shared + "/site";
  make_user_folder(site);
  ASSERT_EQ(::chmod(site.c_str(), 0755), 0);
  make_user_folder(site + "/files");
  make_user_file(site + "/files/precious", "p");
  const ProcessResult aimed =
      run_process({"setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", "--", "sh", "-c",
                   std::string("cd \"$0\" && mv Trash old && ") + GetParam().command, shared},
                  {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(aimed.status, 0) << aimed.err;

  EXPECT_EQ(trash_as_user({data_ + "/photo"}).out, "ok 0 aborted\n");
  EXPECT_EQ(read_file(data_ + "/photo"), "p");
  EXPECT_EQ(empty_as_user().out, kEmptyAccessDeniedLine);
  const std::string left = exists(site) ? site : shared + "/Trash";
  EXPECT_EQ(read_file(left + "/files/precious"), "p");
  EXPECT_FALSE(exists(left + "/info"));
}

INSTANTIATE_TEST_SUITE_P(Aims, AimedLinkTest,
                         ::testing::Values(AimCase{"a_link_of_theirs", "ln -s site Trash"},
                                           AimCase{"a_folder_of_the_users_moved_there",
                                                   "mv site Trash"}),
                         LabelName());

// On a drive that keeps no modes anyone may write, and so aim the way on from there: never into
// another drive, such as a stick that only the user can reach, where it would find the user's
// files/ as harmlessly open as its own.
TEST_F(LinkedHomeTrashTest, ADriveAnyoneMayWriteOnLeadsToNoOtherDrive) {
  const std::string shared = root_ / "shared";
  if (!mount_image(ImageKind::kNtfs, shared, kNobody)) return;
  make_user_folder(root_ / "own");
  const std::string stick = root_ / "own/stick";
  if (!mount_image(ImageKind::kExfat, stick, kNobody)) return;
  ASSERT_EQ(::mkdir((stick + "/important").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((stick + "/important/files").c_str(), 0700), 0);
  ASSERT_TRUE(write_file(stick + "/important/files/precious", "p"));
  // Someone who may write on the shared drive puts a link where the moved trash should be.
  const ProcessResult aimed =
      run_process({"setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", "--", "ln", "-s",
                   stick + "/important", shared + "/Trash"},
                  {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(aimed.status, 0) << aimed.err;
  ASSERT_NO_FATAL_FAILURE(link_home_trash(shared + "/Trash"));
  EXPECT_EQ(empty_as_user().out, kEmptyAccessDeniedLine);
  EXPECT_EQ(read_file(stick + "/important/files/precious"), "p");
}

// A link no one else can be kept from having aimed, or that leads to nothing the user can use:
// no trash to fill, and when emptying it is reported rather than called empty.
struct UnusableLinkCase {
  const char* label;
  // Makes the link (or what it leads to) unusable, given the test's data disk.
  void (*spoil)(const std::string& data_home, const std::string& data);
};

class UnusableLinkTest : public LinkedHomeTrashTest,
                         public ::testing::WithParamInterface<UnusableLinkCase> {};

TEST_P(UnusableLinkTest, IsReportedAndNothingGoesThroughIt) {
  put_in(moved_trash(), "kept");
  GetParam().spoil(data_home(), data_);
  struct stat st;
  if (::lstat(home_trash().c_str(), &st) != 0) {
    ASSERT_NO_FATAL_FAILURE(link_home_trash(moved_trash()));
  }
  EXPECT_EQ(trash_as_user({home() + "/notes"}).out, "ok 0 aborted\n");
  EXPECT_EQ(read_file(home() + "/notes"), "n");
  EXPECT_EQ(empty_as_user().out, kEmptyAccessDeniedLine);
  EXPECT_EQ(read_file(moved_trash() + "/files/kept"), "kept");
  EXPECT_TRUE(exists(moved_trash() + "/info/kept.trashinfo"));
  EXPECT_FALSE(exists(user_mount_trash(home())));
}

INSTANTIATE_TEST_SUITE_P(
    Links, UnusableLinkTest,
    ::testing::Values(UnusableLinkCase{"to_a_folder_others_may_write_in",
                                       [](const std::string&, const std::string& data) {
                                         ::chmod((data + "/store/Trash").c_str(), 0777);
                                       }},
                      UnusableLinkCase{"to_someone_elses_folder",
                                       [](const std::string&, const std::string& data) {
                                         ::chown((data + "/store/Trash").c_str(), 4242, 4242);
                                       }},
                      UnusableLinkCase{"through_a_folder_others_may_write_in",
                                       [](const std::string&, const std::string& data) {
                                         ::chmod((data + "/store").c_str(), 0777);
                                       }},
                      UnusableLinkCase{"through_someone_elses_folder",
                                       [](const std::string&, const std::string& data) {
                                         ::chown((data + "/store").c_str(), 4242, 4242);
                                         ::chmod((data + "/store").c_str(), 0755);
                                       }},
                      UnusableLinkCase{"through_a_strangers_link_in_a_sticky_folder",
                                       [](const std::string& data_home, const std::string& data) {
                                         // Where the user's own folder was, before a reboot.
                                         ::mkdir((data + "/tmp").c_str(), 01777);
                                         ::chmod((data + "/tmp").c_str(), 01777);
                                         ::symlink((data + "/store").c_str(),
                                                   (data + "/tmp/mine").c_str());
                                         ::lchown((data + "/tmp/mine").c_str(), 4242, 4242);
                                         ::symlink((data + "/tmp/mine/Trash").c_str(),
                                                   (data_home + "/Trash").c_str());
                                         ::lchown((data_home + "/Trash").c_str(), kNobody, kNobody);
                                       }},
                      UnusableLinkCase{"in_a_data_home_others_may_write_in",
                                       [](const std::string& data_home, const std::string&) {
                                         ::chmod(data_home.c_str(), 0777);
                                       }},
                      UnusableLinkCase{"to_nothing",
                                       [](const std::string& data_home, const std::string& data) {
                                         ::symlink((data + "/store/gone").c_str(),
                                                   (data_home + "/Trash").c_str());
                                         ::lchown((data_home + "/Trash").c_str(), kNobody, kNobody);
                                       }},
                      UnusableLinkCase{"to_a_file",
                                       [](const std::string& data_home, const std::string& data) {
                                         write_file(data + "/store/file", "f");
                                         ::symlink((data + "/store/file").c_str(),
                                                   (data_home + "/Trash").c_str());
                                         ::lchown((data_home + "/Trash").c_str(), kNobody, kNobody);
                                       }}),
    LabelName());

}  // namespace
