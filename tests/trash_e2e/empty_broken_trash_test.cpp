// Emptying a trash of the user's own that is not what it should be: a part that is a link, a
// file, someone else's, or another file system mounted over it. Nothing is deleted through it,
// the answer says so, and the other trashes are still emptied.
#include <sys/stat.h>
#include <unistd.h>

#include "support/label_name.h"
#include "support/status_lines.h"
#include "support/trash_fixture.h"

namespace {

class BrokenTrashTest : public MountedTrashTest {
 protected:
  void SetUp() override {
    MountedTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Another trash of the user's, on a disk of its own, which must be emptied anyway.
    volume_ = root_ / "volume";
    ASSERT_TRUE(mount_image(ImageKind::kExt4, volume_) || IsSkipped());
    if (IsSkipped()) return;
    ASSERT_TRUE(write_file(volume_ + "/other", "o"));
    ASSERT_EQ(trash({volume_ + "/other"}).out, "ok 0\n");
    // What a broken part might lead to: somebody's files and records.
    victim_ = path("victim");
    ASSERT_TRUE(make_folders(victim_));
    ASSERT_TRUE(write_file(victim_ + "/keep", "keep"));
    ASSERT_TRUE(write_file(victim_ + "/keep.trashinfo", "[Trash Info]\n"));
    ASSERT_TRUE(make_folders(home_trash() + "/files"));
    ASSERT_TRUE(make_folders(home_trash() + "/info"));
  }

  void expect_victim_and_other_trash() {
    EXPECT_EQ(read_file(victim_ + "/keep"), "keep");
    EXPECT_EQ(read_file(victim_ + "/keep.trashinfo"), "[Trash Info]\n");
    EXPECT_TRUE(entries(private_mount_trash(volume_)).empty());
    EXPECT_TRUE(record_names(private_mount_trash(volume_)).empty());
  }

  std::string volume_, victim_;
};

struct BrokenPart {
  const char* label;
  const char* part;  // "files" or "info"
  void (*make)(const std::string& part_path, const std::string& victim);
};

class BrokenPartTest : public BrokenTrashTest, public ::testing::WithParamInterface<BrokenPart> {};

TEST_P(BrokenPartTest, IsReportedAndNothingGoesThroughIt) {
  const std::string part = home_trash() + "/" + GetParam().part;
  ASSERT_EQ(::rmdir(part.c_str()), 0);
  GetParam().make(part, victim_);
  const ProcessResult r = empty();
  EXPECT_EQ(r.out, kEmptyAccessDeniedLine);
  EXPECT_EQ(r.status, 0);
  expect_victim_and_other_trash();
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BrokenPartTest,
    ::testing::Values(
        BrokenPart{
            "files_is_a_link", "files",
            [](const std::string& p, const std::string& v) { ::symlink(v.c_str(), p.c_str()); }},
        BrokenPart{"files_is_a_file", "files",
                   [](const std::string& p, const std::string&) { write_file(p, "x"); }},
        BrokenPart{"files_is_someone_elses", "files",
                   [](const std::string& p, const std::string& v) {
                     ::mkdir(p.c_str(), 0700);
                     ::symlink((v + "/keep").c_str(), (p + "/keep").c_str());
                     ::chown(p.c_str(), 4242, 4242);
                   }},
        BrokenPart{
            "info_is_a_link", "info",
            [](const std::string& p, const std::string& v) { ::symlink(v.c_str(), p.c_str()); }},
        BrokenPart{"info_is_a_file", "info",
                   [](const std::string& p, const std::string&) { write_file(p, "x"); }},
        BrokenPart{"info_is_someone_elses", "info",
                   [](const std::string& p, const std::string&) {
                     ::mkdir(p.c_str(), 0700);
                     ::chown(p.c_str(), 4242, 4242);
                   }}),
    LabelName());

TEST_F(BrokenTrashTest, AMountTrashOfTheUsersThatOthersMayWriteInIsReported) {
  const std::string shared = root_ / "shared";
  if (!mount_image(ImageKind::kExt4, shared)) return;
  const std::string trash = private_mount_trash(shared);
  ASSERT_TRUE(make_folders(trash + "/files"));
  ASSERT_TRUE(make_folders(trash + "/info"));
  ASSERT_TRUE(write_file(trash + "/files/x", "x"));
  ASSERT_EQ(::chmod(trash.c_str(), 0770), 0);
  EXPECT_EQ(empty().out, kEmptyAccessDeniedLine);
  EXPECT_EQ(read_file(trash + "/files/x"), "x");
  expect_victim_and_other_trash();
}

class MountedPartTest : public BrokenTrashTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(MountedPartTest, IsNeverEmptied) {
  // files/ or info/ bind-mounted from somewhere else: that folder's contents are not the trash.
  const std::string part = home_trash() + "/" + GetParam();
  ASSERT_TRUE(bind_mount(victim_, part));
  const ProcessResult r = empty();
  EXPECT_EQ(r.out, kEmptyNotSameDeviceLine);
  expect_victim_and_other_trash();
}

INSTANTIATE_TEST_SUITE_P(Parts, MountedPartTest, ::testing::Values("files", "info"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                           return std::string(row.param);
                         });

}  // namespace
