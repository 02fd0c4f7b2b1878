// Emptying while something else acts at the worst moment, staged exactly in process: another
// run empties between a trash run's record and its rename, and an entry is swapped for a link
// between the check of a folder and the change of its mode.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/trash/trash.h"
#include "support/fault_injection.h"
#include "support/trash_fixture.h"
#include "support/trash_outcomes.h"

namespace {

class EmptyRaceTest : public InProcessTrashTest {
 protected:
  void SetUp() override {
    InProcessTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(make_folders(fs_ + "/work"));
    ASSERT_TRUE(make_folders(trash() + "/files"));
    ASSERT_TRUE(make_folders(trash() + "/info"));
  }
  std::string trash() const { return trash_in_fs(); }
  trash::ItemOutcome trash_x_while_an_empty_takes_its_leftover(int record_failure);
};

TEST_F(EmptyRaceTest, ARecordWaitingForItsItemIsNotTakenForAnOrphan) {
  ASSERT_TRUE(write_file(fs_ + "/work/report", "r"));
  // Something already in the trash, which the empty in between does remove.
  ASSERT_TRUE(write_file(trash() + "/files/old", "o"));
  ASSERT_TRUE(write_file(trash() + "/info/old.trashinfo",
                         "[Trash Info]\nPath=/old\nDeletionDate=2026-01-01T00:00:00\n"));
  trash::EmptyOutcome between{};
  bool emptied = false;
  trash::ItemOutcome outcome;
  {
    fault::Interposition empty_before_the_rename([&](const fault::CallSite& site) {
      if (site.call == fault::Call::kRenameat2 && !emptied) {
        between = trash::empty_every_trash();
        emptied = true;
      }
      return 0;
    });
    TrashOutcomes outcomes;
    trash::Trasher trasher(outcomes.report());
    trasher.trash(0, fs_ + "/work/report");
    trasher.finish();
    outcome = outcomes.by_place[0];
  }
  ASSERT_TRUE(emptied);
  EXPECT_EQ(between.first_errno, 0);
  EXPECT_TRUE(between.removed_any);
  EXPECT_FALSE(exists(trash() + "/files/old"));
  EXPECT_EQ(outcome.result, trash::ItemResult::kMoved);
  EXPECT_EQ(read_file(trash() + "/files/report"), "r");
  EXPECT_TRUE(is_valid_record(read_file(trash() + "/info/report.trashinfo")));

  // Once no trash run is writing, a record without its item is an orphan and goes.
  ASSERT_TRUE(write_file(trash() + "/info/gone.trashinfo",
                         "[Trash Info]\nPath=/gone\nDeletionDate=2026-01-01T00:00:00\n"));
  age_records(trash());
  EXPECT_EQ(trash::empty_every_trash().first_errno, 0);
  EXPECT_TRUE(record_names(trash()).empty());
}

TEST_F(EmptyRaceTest, ARecordIsNeverTakenForTheOneOfAnItemThatHadNone) {
  // An item without a record (another tool's leftover) is emptied; right then a trash run puts
  // a new item under the same name, record first. The empty run must not take that record for
  // the leftover's.
  ASSERT_TRUE(write_file(trash() + "/files/X", "leftover"));
  ASSERT_TRUE(write_file(fs_ + "/work/X", "precious"));
  bool leftover_gone = false;
  bool trashed = false;
  trash::ItemOutcome outcome{};
  {
    fault::Interposition trash_right_after([&](const fault::CallSite& site) {
      if (leftover_gone && !trashed) {
        trashed = true;
        TrashOutcomes outcomes;
        trash::Trasher trasher(outcomes.report());
        trasher.trash(0, fs_ + "/work/X");
        trasher.finish();
        outcome = outcomes.by_place[0];
      }
      if (site.call == fault::Call::kUnlinkat && std::string(site.path) == "X") {
        leftover_gone = true;
      }
      return 0;
    });
    trash::empty_every_trash();
  }
  ASSERT_TRUE(trashed);
  EXPECT_EQ(outcome.result, trash::ItemResult::kMoved);
  EXPECT_EQ(read_file(trash() + "/files/X"), "precious");
  EXPECT_TRUE(is_valid_record(read_file(trash() + "/info/X.trashinfo")));
}

// An item without a record (another tool's leftover) holds the name X in files/. A trash run
// writes the record of a new item X; an empty run then removes the leftover, finds a record by
// its name and removes that too; the new item is renamed in after it. Without more, the item
// would be in the trash without its record. record_failure, when not 0, fails writing the record
// again with that errno.
trash::ItemOutcome EmptyRaceTest::trash_x_while_an_empty_takes_its_leftover(int record_failure) {
  EXPECT_TRUE(write_file(trash() + "/files/X", "leftover"));
  EXPECT_TRUE(write_file(fs_ + "/work/X", "precious"));
  trash::EmptyOutcome between{};
  bool emptied = false;
  bool moved = false;
  trash::ItemOutcome outcome{};
  {
    fault::Interposition empty_before_the_rename([&](const fault::CallSite& site) {
      if (site.call == fault::Call::kRenameat2 && !emptied) {
        emptied = true;
        between = trash::empty_every_trash();
        moved = true;
        return 0;
      }
      const bool writes_the_record_again =
          moved && site.call == fault::Call::kOpenat && std::string(site.path) == "X.trashinfo";
      return writes_the_record_again ? record_failure : 0;
    });
    TrashOutcomes outcomes;
    trash::Trasher trasher(outcomes.report());
    trasher.trash(0, fs_ + "/work/X");
    trasher.finish();
    outcome = outcomes.by_place[0];
  }
  EXPECT_TRUE(emptied);
  EXPECT_EQ(between.first_errno, 0);
  EXPECT_FALSE(exists(trash() + "/files/X") && read_file(trash() + "/files/X") == "leftover");
  return outcome;
}

TEST_F(EmptyRaceTest, ARecordAnEmptyTookForALeftoversIsWrittenAgain) {
  const trash::ItemOutcome outcome = trash_x_while_an_empty_takes_its_leftover(0);
  EXPECT_FALSE(exists(fs_ + "/work/X"));
  EXPECT_EQ(outcome.result, trash::ItemResult::kMoved);
  const auto trashed = entries(trash());
  ASSERT_EQ(trashed.size(), 1u);
  for (const auto& [name, entry] : trashed) {
    EXPECT_TRUE(is_valid_record(entry.record)) << name;
    EXPECT_EQ(read_file(trash() + "/files/" + name), "precious");
  }
  EXPECT_EQ(record_names(trash()).size(), 1u);
}

TEST_F(EmptyRaceTest, AnItemWhoseRecordCannotBeWrittenAgainGoesBack) {
  const trash::ItemOutcome outcome = trash_x_while_an_empty_takes_its_leftover(ENOSPC);
  EXPECT_EQ(outcome.result, trash::ItemResult::kFailed);
  EXPECT_EQ(outcome.errno_value, ENOSPC);
  EXPECT_EQ(read_file(fs_ + "/work/X"), "precious");
  EXPECT_TRUE(entries(trash()).empty());
  EXPECT_TRUE(record_names(trash()).empty());
}

TEST_F(EmptyRaceTest, AModeIsNeverChangedThroughALink) {
  const std::string victim = fs_ + "/victim";
  ASSERT_TRUE(write_file(victim, "secret"));
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  ASSERT_TRUE(make_folders(trash() + "/files/locked/inner"));
  ASSERT_TRUE(write_file(trash() + "/files/locked/inner/x", "x"));
  ASSERT_TRUE(write_file(trash() + "/info/locked.trashinfo",
                         "[Trash Info]\nPath=/locked\nDeletionDate=2026-01-01T00:00:00\n"));
  bool refused = false;
  bool swapped = false;
  {
    fault::Interposition hostile([&](const fault::CallSite& site) {
      // The folder cannot be read (as for a user whose folder has mode 0)...
      if (site.call == fault::Call::kOpenat && std::string(site.path) == "locked" && !refused) {
        refused = true;
        return EACCES;
      }
      // ...and just before its mode is changed, a link to the victim takes its name.
      if (site.call == fault::Call::kFchmodat && !swapped) {
        swapped = true;
        const std::string entry = trash() + "/files/locked";
        EXPECT_EQ(::rename(entry.c_str(), (entry + "-moved").c_str()), 0);
        EXPECT_EQ(::symlink(victim.c_str(), entry.c_str()), 0);
      }
      return 0;
    });
    trash::empty_every_trash();
  }
  ASSERT_TRUE(refused);
  ASSERT_TRUE(swapped);
  struct stat st;
  ASSERT_EQ(::stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(read_file(victim), "secret");
}

}  // namespace
