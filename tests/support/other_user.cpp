#include "support/other_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

const std::string kUserId = std::to_string(kOtherUser);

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
  std::vector<std::string> command = {"setpriv", "--reuid=" + kUserId, "--regid=" + kUserId,
                                      "--clear-groups", "--"};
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
  return orig_paths_gio_lists(listed.out);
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
  ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

std::string user_mount_trash(const std::string& top) {
  return top + "/.Trash-" + kUserId;
}

std::vector<std::string> orig_paths_gio_lists(std::string_view listing) {
  std::vector<std::string> paths;
  constexpr std::string_view kKey = "trash::orig-path=";
  for (std::size_t at = listing.find(kKey); at != std::string_view::npos;
       at = listing.find(kKey, at)) {
    at += kKey.size();
    const std::string_view escaped = listing.substr(at, listing.find('\n', at) - at);
    std::string path;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped.substr(i, 2) == "\\x" && i + 3 < escaped.size()) {
        path += static_cast<char>(std::stoi(std::string(escaped.substr(i + 2, 2)), nullptr, 16));
        i += 3;
      } else {
        path += escaped[i];
      }
    }
    paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}
