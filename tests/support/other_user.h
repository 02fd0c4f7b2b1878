// Running dustpan and the peer trash tools as an ordinary user, as a desktop session does: the
// tests run as root, whom no permission stops, and whose trash on a drive is .Trash-0.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/desktop_session.h"
#include "support/trash_fixture.h"

// A MountedTrashTest whose home and work folder belong to kNobody, with a folder of the
// user's for a session's runtime files.
class OtherUserTrashTest : public MountedTrashTest {
 protected:
  void SetUp() override;

  // Runs argv as the user from work(), in the test environment of home() with those changes.
  ProcessResult as_user(const std::vector<std::string>& argv,
                        const EnvironmentChanges& changes = {});
  ProcessResult trash_as_user(const std::vector<std::string>& paths);
  ProcessResult empty_as_user();
  // Runs command as the user on a private session bus (dbus-run-session), as a file manager
  // runs in a desktop session: gio's trash:// is then gvfsd-trash's view of every trash.
  ProcessResult in_session(const std::vector<std::string>& command);
  // Whether dbus-run-session, gio and gvfsd-trash are installed: see peers_available.
  bool file_manager_available();
  // The original paths the file manager lists in trash://, sorted.
  std::vector<std::string> file_manager_list();

  // Makes a file or folder (mode 0700) of the user's.
  void make_user_file(const std::string& path, const std::string& content = "x");
  void make_user_folder(const std::string& path);
  // Gives path, not following a link, to the user.
  void give_away(const std::string& path);

  std::string runtime() const { return root_ / "runtime"; }
};

// The user's private trash at the top of a mount: top/.Trash-65534.
std::string user_mount_trash(const std::string& top);
