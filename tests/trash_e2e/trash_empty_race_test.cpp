// Trash runs and empty runs started together in a random order, over thousands of items.
// Whatever the interleaving, every item in the trash has its complete record, and every item
// is at its place, in the trash, or emptied.
#include <algorithm>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "support/status_lines.h"
#include "support/trash_fixture.h"

namespace {

constexpr int kRounds = 3;
constexpr int kTrashRuns = 40;
constexpr int kPerRun = 50;  // 2,000 items a round
constexpr int kEmptyRuns = 15;

class TrashEmptyRaceTest : public TrashTest {};

TEST_F(TrashEmptyRaceTest, NoItemIsEverInTheTrashWithoutItsRecord) {
  for (int round = 0; round < kRounds; ++round) {
    const unsigned seed = 1000 + static_cast<unsigned>(round);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::set<std::string> items;
    std::vector<std::string> commands;
    for (int run = 0; run < kTrashRuns; ++run) {
      // The same names in every folder, so the runs also compete for names.
      const std::string folder = path("r" + std::to_string(round) + "_" + std::to_string(run));
      ASSERT_TRUE(make_folders(folder));
      std::string list;
      for (int i = 0; i < kPerRun; ++i) {
        const std::string item = folder + "/item" + std::to_string(i);
        ASSERT_TRUE(write_file(item, item));
        items.insert(item);
        list += item + "\n";
      }
      const std::string list_file = root_ / ("list" + std::to_string(run));
      ASSERT_TRUE(write_file(list_file, list));
      commands.push_back("\"$0\" trash '" + list_file + "' &");
    }
    for (int run = 0; run < kEmptyRuns; ++run) commands.push_back("\"$0\" empty &");
    std::shuffle(commands.begin(), commands.end(), random);
    std::string script;
    for (const std::string& command : commands) {
      script += command;
      // Now and then a short pause, so runs start at different points of each other.
      if (random() % 4 == 0) script += " sleep 0.00" + std::to_string(1 + random() % 9) + ";";
      script += "\n";
    }
    script += "wait\n";
    const ProcessResult r = run_dustpan_script(script, home(), work());
    const std::regex line("ok (0|" + std::string(kAlreadyEmptyCode) + ")");
    int lines = 0;
    for (std::size_t start = 0; start < r.out.size(); ++lines) {
      const std::size_t end = r.out.find('\n', start);
      EXPECT_TRUE(std::regex_match(r.out.substr(start, end - start), line)) << r.out;
      start = end == std::string::npos ? r.out.size() : end + 1;
    }
    EXPECT_EQ(lines, kTrashRuns + kEmptyRuns);
    for (const auto& [name, entry] : entries(home_trash())) {
      EXPECT_TRUE(is_valid_record(entry.record)) << name << " has no complete record";
      EXPECT_EQ(items.count(entry.path), 1u) << name << " records " << entry.path;
      EXPECT_EQ(read_file(home_trash() + "/files/" + name), entry.path);
    }
    if (HasFailure()) return;
  }
}

}  // namespace
