// A caller that stops reading before dustpan answers (killed, or its end of the pipe closed):
// the work is done all the same, and the exit status is still the one the contract gives, never
// a death by SIGPIPE.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/trash_fixture.h"

namespace {

class CallerGoneTest : public TrashTest {
 protected:
  // Runs dustpan with args, its standard output a pipe that no one will ever read: the wait
  // status.
  int run_without_reader(const std::vector<std::string>& args) {
    int pipe_ends[2];
    EXPECT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    ::close(pipe_ends[0]);
    std::vector<std::string> argv = {DUSTPAN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = run_with_output(argv, test_environment(home()), work(), pipe_ends[1]);
    ::close(pipe_ends[1]);
    return status;
  }
};

TEST_F(CallerGoneTest, ExitsWithTheStatusOfWhatWasDone) {
  ASSERT_TRUE(write_file(path("item"), "i"));
  const std::string list = root_ / "list.txt";
  ASSERT_TRUE(write_file(list, path("item") + "\n" + path("missing") + "\n"));
  const struct {
    std::vector<std::string> args;
    int exit_status;
  } kRuns[] = {
      {{"trash", list}, 1},               // error 2: the item went, the missing one did not
      {{"empty"}, 0},                     // ok 0: it is gone from the trash
      {{"trash", root_ / "no-list"}, 2},  // error read
      {{"no-such-command"}, 64},          // error usage
  };
  for (const auto& run : kRuns) {
    const int status = run_without_reader(run.args);
    EXPECT_TRUE(WIFEXITED(status)) << run.args[0] << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), run.exit_status) << run.args[0];
  }
  EXPECT_FALSE(exists(path("item")));
  EXPECT_TRUE(entries(home_trash()).empty());
}

}  // namespace
