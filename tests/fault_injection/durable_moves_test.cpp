// Trashing in batches, in process, with the home on an ext4 image so that the records and the
// moves really are put on the disk: the first failing item in the list still decides the code
// when outcomes come out of order, a failed sync keeps the status from saying "ok", and a run
// killed between the records' sync and the renames leaves every item in place with its record.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fault_injection.h"
#include "support/label_name.h"
#include "support/shell_request.h"
#include "support/trash_fixture.h"

namespace {

namespace fs = std::filesystem;

// Beyond the first batch of a run (512 items), so that its later batches move on a second
// thread.
constexpr int kLongRun = 700;

class DurableMovesTest : public InProcessTrashTest {
 protected:
  DurableMovesTest() : InProcessTrashTest(true) {}

  // count fresh items in two folders, each holding its own path; no trash.
  std::vector<std::string> make_items(int count) {
    fs::remove_all(fs_ + "/work");
    fs::remove_all(trash_in_fs());
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
      const std::string item =
          fs_ + "/work/folder" + std::to_string(i % 2) + "/item" + std::to_string(i);
      EXPECT_TRUE(make_folders(item.substr(0, item.rfind('/'))));
      EXPECT_TRUE(write_file(item, item));
      items.push_back(item);
    }
    return items;
  }

  // Each item is at its place or in the trash, with a complete record naming it there, and
  // every record has its item. Returns the items in the trash.
  std::set<std::string> check_each_item_in_one_place(const std::vector<std::string>& items,
                                                     const std::string& context) {
    std::set<std::string> trashed;
    for (const auto& [name, entry] : entries(trash_in_fs())) {
      EXPECT_TRUE(is_valid_record(entry.record)) << context << ": " << name;
      EXPECT_EQ(read_file(trash_in_fs() + "/files/" + name), entry.path) << context;
      trashed.insert(entry.path);
    }
    EXPECT_EQ(record_names(trash_in_fs()).size(), trashed.size()) << context;
    for (const std::string& item : items) {
      EXPECT_NE(exists(item), trashed.count(item) == 1) << context << ": " << item;
    }
    return trashed;
  }
};

// The items' outcomes come as their batches finish, a failed rename after a missing item given
// later; the status is still the code of the first one in the list that failed.
struct FirstFailureCase {
  const char* label;
  int items;
  int renamed_in_vain;  // its rename fails with EACCES
  int missing;
  int code;
};

class BatchFirstFailureTest : public DurableMovesTest,
                              public ::testing::WithParamInterface<FirstFailureCase> {};

TEST_P(BatchFirstFailureTest, IsTheFirstInTheList) {
  const FirstFailureCase& c = GetParam();
  std::vector<std::string> items = make_items(c.items);
  ASSERT_EQ(::unlink(items[c.missing].c_str()), 0);
  const std::vector<std::string> list = items;
  items.erase(items.begin() + c.missing);
  const std::string refused = fs::path(list[c.renamed_in_vain]).filename();
  int result;
  {
    fault::Interposition refuse_one([&](const fault::CallSite& site) {
      return site.call == fault::Call::kRenameat2 && refused == site.path ? EACCES : 0;
    });
    result = trash_through_shell(list);
  }
  EXPECT_EQ(result, c.code);
  const std::set<std::string> trashed = check_each_item_in_one_place(items, c.label);
  EXPECT_EQ(trashed.size(), items.size() - 1);
  EXPECT_TRUE(exists(list[c.renamed_in_vain]));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BatchFirstFailureTest,
    ::testing::Values(FirstFailureCase{"one_batch", 3, 0, 1, 5},
                      FirstFailureCase{"batches_on_two_threads", kLongRun, 300, 650, 5},
                      FirstFailureCase{"missing_first", kLongRun, 650, 300, 2}),
    LabelName());

// An fsync or syncfs failed in turn, once and from then on: a record that may not be on the disk
// keeps its item in place, a move that may not be is reported, and nothing is lost. A few
// records are synced one by one; more, with the machine's unwritten data unknown, by several
// threads at once.
struct SyncFailureCase {
  const char* label;
  int items;
  bool meminfo_readable;
};

class SyncFailureTest : public DurableMovesTest,
                        public ::testing::WithParamInterface<SyncFailureCase> {
 protected:
  // Runs the trash with each sync call failed as fail_at says (the count of sync calls so far,
  // this one included, in: EIO or 0 out). Returns the status.
  int trash_failing_syncs(const std::vector<std::string>& items,
                          const std::function<int(long)>& fail_at) {
    std::atomic<long> seen{0};
    fault::Interposition fail_sync([&](const fault::CallSite& site) {
      if (site.call == fault::Call::kOpenat && !GetParam().meminfo_readable &&
          std::string(site.path) == "/proc/meminfo") {
        return ENOENT;
      }
      if (site.call != fault::Call::kFsync && site.call != fault::Call::kSyncfs) return 0;
      return fail_at(++seen);
    });
    return trash_through_shell(items);
  }
};

TEST_P(SyncFailureTest, IsNeverOk) {
  std::atomic<long> syncs{0};
  ASSERT_EQ(trash_failing_syncs(make_items(GetParam().items),
                                [&](long seen) {
                                  syncs = seen;
                                  return 0;
                                }),
            0);
  ASSERT_GE(syncs, GetParam().items + 3);  // the records, info/, a folder left, files/
  for (const bool onwards : {false, true}) {
    for (long at = 1; at <= syncs && !HasFailure(); ++at) {
      const std::string context = "sync " + std::to_string(at) + (onwards ? " onwards" : " once");
      const std::vector<std::string> items = make_items(GetParam().items);
      const int result = trash_failing_syncs(
          items, [&](long seen) { return seen == at || (onwards && seen > at) ? EIO : 0; });
      EXPECT_NE(result, 0) << context;
      check_each_item_in_one_place(items, context);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, SyncFailureTest,
                         ::testing::Values(SyncFailureCase{"few_one_by_one", 5, true},
                                           SyncFailureCase{"many_at_once", 20, false}),
                         LabelName());

// dustpan killed right after a batch's records are on the disk, as the first item of it is
// renamed: on one thread, and on the second thread of a long run while the first writes the
// next batch.
class KilledBeforeTheRenamesTest : public DurableMovesTest,
                                   public ::testing::WithParamInterface<int> {};

TEST_P(KilledBeforeTheRenamesTest, LeavesEveryItemInPlaceAndTheNextRunsFinish) {
  const std::vector<std::string> items = make_items(GetParam());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<bool> synced{false};
    fault::Interposition kill_at_the_first_rename([&](const fault::CallSite& site) {
      if (site.call == fault::Call::kFsync || site.call == fault::Call::kSyncfs) synced = true;
      if (site.call == fault::Call::kRenameat2) {
        if (!synced) ::_exit(3);  // an item about to move before any record is on the disk
        ::kill(::getpid(), SIGKILL);
      }
      return 0;
    });
    trash_through_shell(items);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit " << WEXITSTATUS(status);

  // Every item where it was; the first batch's records all there and complete, as orphans.
  std::size_t complete = 0;
  for (const std::string& record : record_names(trash_in_fs())) {
    complete += is_valid_record(read_file(trash_in_fs() + "/info/" + record));
  }
  EXPECT_GE(complete, std::min<std::size_t>(items.size(), 512));
  EXPECT_TRUE(entries(trash_in_fs()).empty());
  for (const std::string& item : items) EXPECT_TRUE(exists(item)) << item;

  // The caller's run again trashes everything beside the orphans; an empty clears them.
  EXPECT_EQ(trash_through_shell(items), 0);
  EXPECT_EQ(entries(trash_in_fs()).size(), items.size());
  for (const auto& [name, entry] : entries(trash_in_fs())) {
    EXPECT_TRUE(is_valid_record(entry.record)) << name;
  }
  age_records(trash_in_fs());
  EXPECT_EQ(platform::SHEmptyRecycleBinW(nullptr, nullptr, 7), 0);
  EXPECT_TRUE(record_names(trash_in_fs()).empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledBeforeTheRenamesTest, ::testing::Values(10, kLongRun));

}  // namespace
