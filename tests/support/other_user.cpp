#include "support/other_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

const std::string kUserId = std::to_string(kNobody);

}  // namespace

void OtherUserTrashTest::SetUp() {
  MountedTrashTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  if (!peers_available({"setpriv"})) return;
  ASSERT_EQ(::mkdir(runtime().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
  for (const std::string& folder : {home(), work(), runtime()}) give_away(folder);
}

ProcessResult OtherUserTrashTest::as_user(const std::vector<std::string>& argv,
                                          const EnvironmentChanges& changes) {
  std::vector<std::string> command = as_nobody();
  command.insert(command.end(), argv.begin(), argv.end());
  return run_process(command, test_environment(home(), changes), work());
}

ProcessResult OtherUserTrashTest::trash_as_user(const std::vector<std::string>& paths) {
  std::string content;
  for (const std::string& path : paths) content += path + "\n";
  const std::string list = root_ / "list.txt";
  EXPECT_TRUE(write_file(list, content));
  return as_user({DUSTPAN_BINARY, "trash", list});
}

ProcessResult OtherUserTrashTest::empty_as_user() {
  return as_user({DUSTPAN_BINARY, "empty"});
}

ProcessResult OtherUserTrashTest::in_session(const std::vector<std::string>& command) {
  std::vector<std::string> argv = {"dbus-run-session", "--"};
  argv.insert(argv.end(), command.begin(), command.end());
  // No FUSE view of the session's mounts: it would outlive the session in the test's namespace.
  return as_user(argv, {{"XDG_RUNTIME_DIR", runtime()}, {"GVFS_DISABLE_FUSE", "1"}});
}

bool OtherUserTrashTest::file_manager_available() {
  if (!peers_available({"dbus-run-session", "gio"})) return false;
  const char* const kTrashBackend = "/usr/libexec/gvfsd-trash";
  if (::access(kTrashBackend, X_OK) == 0) return true;
  const char* required = std::getenv("DUSTPAN_REQUIRE_PEERS");
  if (required != nullptr && *required != '\0' && std::string(required) != "0") {
    ADD_FAILURE() << kTrashBackend << " is required but not installed (apt-get install gvfs)";
  } else {
    [&] { GTEST_SKIP() << kTrashBackend << " is not installed"; }();
  }
  return false;
}

std::vector<std::string> OtherUserTrashTest::file_manager_list() {
  const ProcessResult listed =
      in_session({"gio", "list", "--attributes=trash::orig-path", "trash://"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  return gio_trash_paths(listed.out);
}

void OtherUserTrashTest::make_user_file(const std::string& path, const std::string& content) {
  ASSERT_TRUE(write_file(path, content)) << path;
  give_away(path);
}

void OtherUserTrashTest::make_user_folder(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  give_away(path);
}

void OtherUserTrashTest::give_away(const std::string& path) {
  ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
}

std::string user_mount_trash(const std::string& top) {
  return top + "/.Trash-" + kUserId;
}
