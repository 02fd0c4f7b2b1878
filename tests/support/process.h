// Runs a program the way a caller would, capturing its output and exit status.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when it did not exit normally
};

// env replaces the whole environment; cwd empty means the current directory; input is what the
// program reads on its standard input (small: it is written before the output is read).
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& cwd = "", const std::string& input = "");

// Changes to the test environment, made in order: a variable set to a value, or taken out (no
// value).
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The environment every test runs dustpan and the peer tools with: HOME and XDG_DATA_HOME inside
// home (never the real user's), PATH passed through for the peer tools, a fixed locale and time
// zone; then the changes.
std::vector<std::string> test_environment(const std::string& home,
                                          const EnvironmentChanges& changes = {});

// The built dustpan, run with the test environment of home and those changes.
ProcessResult run_dustpan(const std::vector<std::string>& args, const std::string& home,
                          const std::string& cwd = "", const EnvironmentChanges& changes = {});

// A shell script that runs the built dustpan as "$0" (its arguments are "$1"...), for runs side
// by side or under limits, with the test environment of home.
ProcessResult run_dustpan_script(const std::string& script, const std::string& home,
                                 const std::string& cwd, const std::vector<std::string>& args = {});

// Runs argv with its standard output on output_fd (its input and error on /dev/null) and waits
// for it: the raw wait status, so that a death by a signal shows.
int run_with_output(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& cwd, int output_fd);

// Starts a program with its output discarded and returns its process id without waiting.
int start_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& cwd);

// Whether a program is found on PATH (peer tools may be missing on a developer's machine).
bool have_program(const std::string& name);
