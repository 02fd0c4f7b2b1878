// A trash run takes back the folders it made for a trash that received nothing, but only while
// they are its own: once someone else has put something in them, they are in use and stay, even
// if that something is gone again by the time the run ends.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/trash/trash.h"
#include "support/fault_injection.h"
#include "support/trash_fixture.h"
#include "support/trash_outcomes.h"

namespace {

class TakeBackInProcessTest : public InProcessTrashTest {};

TEST_F(TakeBackInProcessTest, FoldersFilledBySomeoneElseMeanwhileAreLeftAlone) {
  const std::string volume = root_ / "volume";
  if (!mount_image(ImageKind::kExt4, volume)) return;
  const std::string trash = private_mount_trash(volume);
  ASSERT_TRUE(write_file(volume + "/item", "i"));
  bool filled = false;
  {
    TrashOutcomes outcomes;
    trash::Trasher trasher(outcomes.report());
    {
      // The run has made the trash and written the record; as it moves the item in, another
      // trash tool puts an item of its own there, and the move fails.
      fault::Interposition another_tool([&](const fault::CallSite& site) {
        if (site.call != fault::Call::kRenameat2 || filled) return 0;
        filled = write_file(trash + "/files/theirs", "t") &&
                 write_file(trash + "/info/theirs.trashinfo",
                            "[Trash Info]\nPath=theirs\nDeletionDate=2026-01-01T00:00:00\n");
        return EIO;
      });
      trasher.trash(0, volume + "/item");
      trasher.finish();
      const trash::ItemOutcome outcome = outcomes.by_place[0];
      ASSERT_TRUE(filled);
      ASSERT_EQ(outcome.result, trash::ItemResult::kFailed);
      ASSERT_EQ(outcome.errno_value, EIO);
    }
    // The other tool empties its trash before the run ends.
    ASSERT_EQ(::unlink((trash + "/files/theirs").c_str()), 0);
    ASSERT_EQ(::unlink((trash + "/info/theirs.trashinfo").c_str()), 0);
  }
  EXPECT_EQ(read_file(volume + "/item"), "i");
  EXPECT_TRUE(exists(trash + "/files"));
  EXPECT_TRUE(exists(trash + "/info"));
}

}  // namespace
