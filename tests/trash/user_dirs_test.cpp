// Where the user's own trash lives.
#include "platform/posix/trash/user_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/label_name.h"

namespace {

using namespace trash;

// A row: the HOME and XDG_DATA_HOME to set, null meaning unset, and what data_home must return, ""
// when no folder can be formed.
struct DataHomeCase {
  const char* label;
  const char* home;  // null: unset
  const char* xdg;   // null: unset
  std::string expected;
};

class DataHomeTest : public ::testing::TestWithParam<DataHomeCase> {
 protected:
  // Both variables are saved before each case so TearDown can put them back, since setenv changes
  // the environment for every later test in the process.
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  static void set(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // nullopt records that a variable was unset, so TearDown unsets it again instead of setting it
  // empty.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_P(DataHomeTest, FollowsTheBaseDirectoryRules) {
  set("HOME", GetParam().home);
  set("XDG_DATA_HOME", GetParam().xdg);
  EXPECT_EQ(data_home(), GetParam().expected);
}

// XDG_DATA_HOME is used only when absolute, even with HOME unset; otherwise HOME plus
// "/.local/share", which needs an absolute HOME, else "". So "data" with HOME "/home/u" gives
// "/home/u/.local/share".
INSTANTIATE_TEST_SUITE_P(
    Environments, DataHomeTest,
    ::testing::Values(DataHomeCase{"xdg_absolute", "/home/u", "/data/u", "/data/u"},
                      DataHomeCase{"xdg_relative_is_ignored", "/home/u", "data",
                                   "/home/u/.local/share"},
                      DataHomeCase{"xdg_empty_is_ignored", "/home/u", "", "/home/u/.local/share"},
                      DataHomeCase{"xdg_unset", "/home/u", nullptr, "/home/u/.local/share"},
                      DataHomeCase{"no_home_at_all", nullptr, nullptr, ""},
                      DataHomeCase{"relative_home", "home/u", nullptr, ""},
                      DataHomeCase{"xdg_without_home", nullptr, "/data/u", "/data/u"}),
    LabelName());

}  // namespace
