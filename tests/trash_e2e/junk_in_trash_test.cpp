// Folders where a trash keeps files of its own (a record, the cache of folder sizes): junk that no
// trash tool wrote, which empty removes like any tree in the trash instead of failing on it at
// every run.
#include <unistd.h>

#include "support/status_lines.h"
#include "support/trash_fixture.h"

namespace {

class JunkInTrashTest : public TrashTest {};

TEST_F(JunkInTrashTest, FoldersWhereRecordsAndTheSizeCacheShouldBeAreEmptiedAway) {
  const std::string trash = home_trash();
  const std::string outside = path("outside");
  ASSERT_TRUE(make_folders(outside));
  ASSERT_TRUE(write_file(outside + "/keep", "keep"));
  // In the place of the record of an item that is gone: a tree, with a link out of the trash.
  ASSERT_TRUE(make_folders(trash + "/info/gone.trashinfo/deep/er"));
  ASSERT_TRUE(write_file(trash + "/info/gone.trashinfo/deep/er/leaf", "l"));
  ASSERT_EQ(::symlink(outside.c_str(), (trash + "/info/gone.trashinfo/to-outside").c_str()), 0);
  // In the place of the record of an item that is there.
  ASSERT_TRUE(make_folders(trash + "/files"));
  ASSERT_TRUE(write_file(trash + "/files/here", "h"));
  ASSERT_TRUE(make_folders(trash + "/info/here.trashinfo/inner"));
  // In the place of the cache of folder sizes.
  ASSERT_TRUE(make_folders(trash + "/directorysizes/inner"));
  ASSERT_TRUE(write_file(trash + "/directorysizes/inner/x", "x"));

  const ProcessResult r = empty();
  EXPECT_EQ(r.out, "ok 0\n");
  EXPECT_TRUE(entries(trash).empty());
  EXPECT_TRUE(record_names(trash).empty());
  EXPECT_FALSE(exists(trash + "/directorysizes"));
  EXPECT_EQ(read_file(outside + "/keep"), "keep");
  EXPECT_EQ(empty().out, kAlreadyEmptyLine);
}

}  // namespace
