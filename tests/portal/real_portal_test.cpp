// The built dustpan against Debian's real Trash portal (xdg-desktop-portal), bus-activated on a
// private session bus from dbus-run-session, as an unprivileged user with a throwaway home.
// GIO_USE_PORTALS=1 takes the portal path without a real sandbox; the items must land in the
// throwaway home's real trash, with records that trash-list and gio read.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/desktop_session.h"
#include "support/trash_fixture.h"

namespace {

constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";

// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED): empty in a sandbox.
constexpr const char* kEmptyRefused = "error -2147024846\n";

class RealPortalTest : public TrashTest {
 protected:
  void SetUp() override {
    TrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!peers_available({"dbus-run-session", "setpriv", "unshare", "trash-list", "gio"})) return;
    if (::access(kPortal, X_OK) != 0) {
      // As for the other peers: CI requires them, so a missing portal fails there.
      const char* required = std::getenv("DUSTPAN_REQUIRE_PEERS");
      if (required != nullptr && *required != '\0' && std::string(required) != "0") {
        FAIL() << kPortal << " is required but not installed (apt-get install xdg-desktop-portal)";
      }
      GTEST_SKIP() << kPortal << " is not installed";
    }
    ASSERT_EQ(::mkdir(runtime().c_str(), 0700), 0);
    if (::geteuid() == 0) {
      for (const std::string& folder : {root_.path(), home(), work(), runtime()}) {
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0) << folder;
      }
      ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
    }
  }

  std::string runtime() const { return root_ / "runtime"; }

  // Files the test makes must belong to the user dustpan runs as.
  void give_away(const std::string& path) const {
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
    }
  }
  void make_file(const std::string& name, const std::string& content = "x") {
    ASSERT_TRUE(write_file(path(name), content));
    give_away(path(name));
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> env = test_environment(home());
    env.push_back("XDG_RUNTIME_DIR=" + runtime());
    env.push_back("GIO_USE_PORTALS=1");
    return env;
  }

  // Runs command as the unprivileged user (root opens read-only files for writing), on a private
  // session bus (with the given bus configuration, or the standard session one that activates
  // the portal).
  ProcessResult in_session(const std::vector<std::string>& command,
                           const std::string& config = "") {
    return run_process(in_private_session(command, config), environment(), work());
  }

  ProcessResult trash_in_session(const std::vector<std::string>& paths,
                                 const std::string& config = "") {
    std::string list;
    for (const std::string& p : paths) list += p + "\n";
    EXPECT_TRUE(write_file(root_ / "list.txt", list));
    give_away(root_ / "list.txt");
    return in_session({DUSTPAN_BINARY, "trash", root_ / "list.txt"}, config);
  }

  // The original paths gio reads back from the trash, sorted.
  std::vector<std::string> gio_trash_list() {
    const ProcessResult listed =
        in_session({"gio", "list", "--attributes=trash::orig-path", "trash://"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    return gio_trash_paths(listed.out);
  }

  // A bus configuration that offers no service to activate: no portal on this bus.
  std::string bus_without_services() {
    const std::string config = root_ / "no-services.conf";
    EXPECT_TRUE(write_file(config,
                           "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type>"
                           "<listen>unix:dir=" +
                               runtime() +
                               "</listen><auth>EXTERNAL</auth>"
                               "<policy context=\"default\"><allow send_destination=\"*\"/>"
                               "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
                               "</busconfig>\n"));
    give_away(config);
    return config;
  }
};

TEST_F(RealPortalTest, TrashesFilesEscapedNamesAndFoldersIntoTheRealTrash) {
  make_file("plain.txt");
  make_file("50% done #1 \xC3\xBC \\.txt");
  ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
  give_away(path("folder"));
  make_file("folder/inside.txt");

  const ProcessResult run =
      trash_in_session({path("plain.txt"), path("50% done #1 \xC3\xBC \\.txt"), path("folder/")});
  EXPECT_EQ(run.out, "ok 0\n") << run.err;
  EXPECT_EQ(run.status, 0);

  const std::vector<std::string> originals = {path("50% done #1 \xC3\xBC \\.txt"), path("folder"),
                                              path("plain.txt")};
  for (const std::string& original : originals) EXPECT_FALSE(exists(original)) << original;
  std::vector<std::string> recorded;
  for (const auto& [name, entry] : entries(home_trash())) {
    EXPECT_TRUE(is_valid_record(entry.record)) << entry.record;
    recorded.push_back(entry.path);
  }
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, originals);
  EXPECT_TRUE(exists(home_trash() + "/files/folder/inside.txt"));
  EXPECT_EQ(trash_list(), originals);
  EXPECT_EQ(gio_trash_list(), originals);
}

// What the portal cannot take is refused before the bus is asked, with its own code; the other
// items of the list are still trashed.
TEST_F(RealPortalTest, RefusesWhatThePortalCannotTakeAndTrashesTheRest) {
  make_file("target.txt");
  ASSERT_EQ(::symlink("target.txt", path("link").c_str()), 0);
  give_away(path("link"));
  make_file("read-only.txt");
  ASSERT_EQ(::chmod(path("read-only.txt").c_str(), 0444), 0);
  make_file("plain.txt");

  const struct {
    const char* name;
    const char* line;
  } kCases[] = {
      {"link", "error 1464\n"},
      {"read-only.txt", "error 6009\n"},
      {"missing", "error 2\n"},
      {"target.txt/", "error 3\n"},
  };
  for (const auto& c : kCases) {
    const ProcessResult run = trash_in_session({path(c.name)});
    EXPECT_EQ(run.out, c.line) << c.name << ": " << run.err;
    EXPECT_EQ(run.status, 1) << c.name;
  }
  const ProcessResult mixed = trash_in_session({path("link"), path("plain.txt")});
  EXPECT_EQ(mixed.out, "error 1464\n") << mixed.err;

  struct stat info;
  EXPECT_EQ(::lstat(path("link").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_TRUE(exists(path("target.txt")));
  EXPECT_TRUE(exists(path("read-only.txt")));
  EXPECT_FALSE(exists(path("plain.txt")));
  EXPECT_EQ(trash_list(), std::vector<std::string>{path("plain.txt")});
}

// No portal on the bus, or no bus: an honest error, the item in place, and no trash anywhere
// in the home (nothing fell back to a private trash).
TEST_F(RealPortalTest, NoPortalOrNoBusIsAnHonestErrorAndTrashesNothing) {
  make_file("kept.txt");
  const ProcessResult no_portal = trash_in_session({path("kept.txt")}, bus_without_services());
  EXPECT_EQ(no_portal.out, "error 1060\n") << no_portal.err;
  EXPECT_EQ(no_portal.status, 1);

  // No session bus at all: no address, and nothing listening in the runtime folder.
  ASSERT_TRUE(write_file(root_ / "list.txt", path("kept.txt") + "\n"));
  std::vector<std::string> argv = as_unprivileged_user();
  argv.insert(argv.end(), {DUSTPAN_BINARY, "trash", root_ / "list.txt"});
  const ProcessResult no_bus = run_process(argv, environment(), work());
  EXPECT_EQ(no_bus.out, "error 233\n") << no_bus.err;
  EXPECT_EQ(no_bus.status, 1);

  EXPECT_TRUE(exists(path("kept.txt")));
  EXPECT_FALSE(exists(data_home())) << "a trash was made in the home";
}

TEST_F(RealPortalTest, EmptyIsRefusedAndTouchesNothing) {
  // Were empty not refused, it would empty every trash of the user it runs as, on every mount:
  // the shared check looks for one outside this test's folder, as that user.
  std::vector<std::string> check = as_unprivileged_user();
  check.insert(check.end(), {"bash", "-c", ". \"$0\" && foreign_mount_trash \"$1\"",
                             DUSTPAN_SOURCE_DIR "/sample/foreign_mount_trash.sh", root_.path()});
  const ProcessResult foreign = run_process(check, environment(), work());
  ASSERT_EQ(foreign.status, 0) << foreign.err;
  if (!foreign.out.empty()) {
    GTEST_SKIP() << "a real trash exists at " << foreign.out
                 << "emptying in this test would empty it too, so the test does not run";
  }
  make_file("trashed.txt");
  ASSERT_EQ(trash_in_session({path("trashed.txt")}).out, "ok 0\n");
  ASSERT_EQ(trash_list(), std::vector<std::string>{path("trashed.txt")});

  const ProcessResult run = in_session({DUSTPAN_BINARY, "empty"});
  EXPECT_EQ(run.out, kEmptyRefused) << run.err;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(trash_list(), std::vector<std::string>{path("trashed.txt")});
  EXPECT_EQ(entries(home_trash()).size(), 1u);
}

}  // namespace
