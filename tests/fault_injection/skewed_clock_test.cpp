// A trash on a network file system is dated by the server's clock, which may be hours away from
// this machine's. A record without its item is left alone for a minute, since another tool may be
// about to move the item in: that minute is judged by the clock that dated the record, so that a
// record written a moment ago stays and an hour-old one goes, whichever way the clocks differ.
//
// The server is played in process: every file that appears in the trash (what another tool
// writes there, and whatever dustpan makes there) is dated by a clock hours off, the moment
// after it appears, before dustpan's next call.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "platform/posix/trash/trash.h"
#include "support/fault_injection.h"
#include "support/label_name.h"
#include "support/trash_fixture.h"

namespace {

struct SkewCase {
  const char* label;
  std::time_t server_ahead_seconds;  // negative: behind
};

class SkewedClockTest : public InProcessTrashTest, public ::testing::WithParamInterface<SkewCase> {
 protected:
  std::time_t server_now() const { return std::time(nullptr) + GetParam().server_ahead_seconds; }

  // Dates path by the server's clock, age seconds ago.
  void date(const std::string& path, std::time_t age) {
    const timespec when{server_now() - age, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    dated_.insert(path);
  }

  // Dates every file in folder that the server has not dated yet, as made just now.
  void date_new_files(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!dated_.contains(entry.path())) date(entry.path(), 0);
    }
  }

  std::set<std::string> dated_;
};

TEST_P(SkewedClockTest, ARecordsAgeIsJudgedByTheClockThatDatedIt) {
  const std::string trash = trash_in_fs();
  ASSERT_TRUE(make_folders(trash + "/files"));
  ASSERT_TRUE(make_folders(trash + "/info"));
  dated_ = {trash + "/files", trash + "/info"};
  // Records whose item is not (or no longer) there: one another tool wrote five seconds ago, one
  // left an hour ago.
  for (const char* name : {"fresh", "stale"}) {
    ASSERT_TRUE(write_file(
        trash + "/info/" + name + ".trashinfo",
        std::string("[Trash Info]\nPath=/x/") + name + "\nDeletionDate=2026-01-01T00:00:00\n"));
  }
  date(trash + "/info/fresh.trashinfo", 5);
  date(trash + "/info/stale.trashinfo", 3600);
  trash::EmptyOutcome outcome;
  {
    fault::Interposition server([&](const fault::CallSite&) {
      date_new_files(trash);
      date_new_files(trash + "/info");
      return 0;
    });
    outcome = trash::empty_every_trash();
  }
  EXPECT_EQ(outcome.first_errno, 0);
  EXPECT_TRUE(outcome.removed_any);
  EXPECT_EQ(record_names(trash), std::vector<std::string>{"fresh.trashinfo"});
  // Reading the server's clock left nothing behind.
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(trash)) {
    left.insert(entry.path().filename());
  }
  EXPECT_EQ(left, (std::set<std::string>{"files", "info"}));
}

INSTANTIATE_TEST_SUITE_P(Clocks, SkewedClockTest,
                         ::testing::Values(SkewCase{"server_two_hours_behind", -7200},
                                           SkewCase{"server_two_hours_ahead", 7200}),
                         LabelName());

}  // namespace
