// A home trash moved elsewhere, with a symbolic link left in its place: the peers follow the
// link, and so does dustpan, when no one else can have put it there or aimed it. The home is on
// a disk of its own, the link leads to a data disk or within the home's own.
#include <sys/stat.h>
#include <unistd.h>

#include "support/label_name.h"
#include "support/other_user.h"
#include "support/status_lines.h"

namespace {

constexpr char kAccessDenied[] = "error -2147024891\n";  // HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)

class LinkedHomeTrashTest : public OtherUserTrashTest {
 protected:
  void SetUp() override {
    OtherUserTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!mount_image(ImageKind::kExt4, home(), kOtherUser)) return;
    data_ = root_ / "data";
    if (!mount_image(ImageKind::kExt4, data_, kOtherUser)) return;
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
  EXPECT_EQ(empty_as_user().out, kAccessDenied);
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
                      UnusableLinkCase{"in_a_data_home_others_may_write_in",
                                       [](const std::string& data_home, const std::string&) {
                                         ::chmod(data_home.c_str(), 0777);
                                       }},
                      UnusableLinkCase{"to_nothing",
                                       [](const std::string& data_home, const std::string& data) {
                                         ::symlink((data + "/store/gone").c_str(),
                                                   (data_home + "/Trash").c_str());
                                         ::lchown((data_home + "/Trash").c_str(), kOtherUser,
                                                  kOtherUser);
                                       }},
                      UnusableLinkCase{"to_a_file",
                                       [](const std::string& data_home, const std::string& data) {
                                         write_file(data + "/store/file", "f");
                                         ::symlink((data + "/store/file").c_str(),
                                                   (data_home + "/Trash").c_str());
                                         ::lchown((data_home + "/Trash").c_str(), kOtherUser,
                                                  kOtherUser);
                                       }}),
    LabelName());

}  // namespace
