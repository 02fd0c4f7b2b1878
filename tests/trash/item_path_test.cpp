// Taking apart the paths named in a trash request.
#include "platform/posix/trash/item_path.h"

#include <gtest/gtest.h>

#include "support/label_name.h"

namespace {

using namespace trash;

// One row of the table: the path given to split_item_path, the verdict expected and, for kOk only,
// the folder, the name and whether a trailing slash requires the item to be a folder; refusal rows
// leave folder and name empty because they are never compared.
struct SplitCase {
  const char* label;
  std::string path;
  ItemPathVerdict verdict;
  std::string folder;
  std::string name;
  bool must_be_folder = false;
};

class SplitItemPathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitItemPathTest, SplitsOrRefuses) {
  const SplitCase& c = GetParam();
  ItemPath item;
  // ASSERT ends the case on a wrong verdict; for a refusal nothing is required of the output item.
  ASSERT_EQ(split_item_path(c.path, &item), c.verdict);
  if (c.verdict != ItemPathVerdict::kOk) return;
  EXPECT_EQ(item.folder, c.folder);
  EXPECT_EQ(item.name, c.name);
  EXPECT_EQ(item.must_be_folder, c.must_be_folder);
}

// Worked rows: "x/y/z" splits at the last slash into "x/y" and "z"; a slashless name gets folder
// "."; "/x/link//" sheds its trailing slashes, sets must_be_folder, then splits into "/x" and
// "link". Spaces stay as given. A path of only slashes is kRoot, and a last part of "." or "..",
// even with a trailing slash, is kDotName.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitItemPathTest,
    ::testing::Values(SplitCase{"bare_name", "a", ItemPathVerdict::kOk, ".", "a"},
                      SplitCase{"in_root", "/a", ItemPathVerdict::kOk, "/", "a"},
                      SplitCase{"nested", "x/y/z", ItemPathVerdict::kOk, "x/y", "z"},
                      SplitCase{"trailing_slashes", "/x/link//", ItemPathVerdict::kOk, "/x", "link",
                                true},
                      SplitCase{"trailing_slash_bare", "a/", ItemPathVerdict::kOk, ".", "a", true},
                      SplitCase{"spaces_kept", " a/ b ", ItemPathVerdict::kOk, " a", " b "},
                      SplitCase{"root", "/", ItemPathVerdict::kRoot, "", ""},
                      SplitCase{"root_slashes", "///", ItemPathVerdict::kRoot, "", ""},
                      SplitCase{"dot", "x/.", ItemPathVerdict::kDotName, "", ""},
                      SplitCase{"dot_dot", "..", ItemPathVerdict::kDotName, "", ""},
                      SplitCase{"dot_dot_slash", "x/../", ItemPathVerdict::kDotName, "", ""}),
    LabelName());

// "/mnt/usb2/a" is refused because "/mnt/usb" is only a byte prefix there, not a whole component;
// the mount point itself has nothing below it, so it is refused too.
TEST(PathBelowTest, GivesThePartBelowTheMountPoint) {
  std::string relative;
  EXPECT_TRUE(path_below("/mnt/usb/a/b", "/mnt/usb", &relative));
  EXPECT_EQ(relative, "a/b");
  EXPECT_TRUE(path_below("/a", "/", &relative));
  EXPECT_EQ(relative, "a");
  EXPECT_FALSE(path_below("/mnt/usb2/a", "/mnt/usb", &relative));
  EXPECT_FALSE(path_below("/mnt/usb", "/mnt/usb", &relative));
}

}  // namespace
