// Mounts that the desktop counts as the system's (tmpfs, overlays, the folders of the system, a
// folder mounted on its own): the file manager shows no trash there and gio refuses to trash
// there, so dustpan leaves their items in place and makes nothing there. The home trash does not
// care where it is. What dustpan trashed the file manager lists, read through the real one:
// gio and gvfsd-trash on a private session bus.
#include <sys/stat.h>
#include <unistd.h>

#include "support/desktop_session.h"
#include "support/label_name.h"
#include "support/trash_fixture.h"

namespace {

// Where a test mounts a file system that the desktop counts as the system's.
enum class SystemPlace {
  kTmpfs,
  kOverlay,
  kDiskAtMnt,  // over /mnt, in this test's namespace only: the machine's is hidden, not touched
  kDiskAtGvfsFolder,  // at a folder named .gvfs
  kFolderOfADisk,     // a folder of a disk mounted on its own (a bind mount)
};

struct SystemMountCase {
  const char* label;
  SystemPlace place;
};

class SystemMountTest : public MountedTrashTest,
                        public ::testing::WithParamInterface<SystemMountCase> {
 protected:
  // Mounts the file system of place and returns its top, or "" when it could not (the test is
  // then failed or skipped).
  std::string mount_system_place(SystemPlace place) {
    const std::string root = root_.path();
    switch (place) {
      case SystemPlace::kTmpfs:
        return mount_tmpfs_at(root + "/ram") ? root + "/ram" : "";
      case SystemPlace::kOverlay:
        return mount_overlay(root + "/layers", root + "/merged") ? root + "/merged" : "";
      case SystemPlace::kDiskAtMnt:
        return mount_image(ImageKind::kExt4, "/mnt") ? "/mnt" : "";
      case SystemPlace::kDiskAtGvfsFolder:
        return mount_image(ImageKind::kExt4, home() + "/.gvfs") ? home() + "/.gvfs" : "";
      case SystemPlace::kFolderOfADisk:
        if (!mount_image(ImageKind::kExt4, root + "/disk") ||
            !make_folders(root + "/disk/photos") ||
            !bind_mount(root + "/disk/photos", root + "/photos")) {
          return "";
        }
        return root + "/photos";
    }
    return "";
  }

  // An overlay whose layers are on a tmpfs (an overlay cannot be layered on every file system).
  bool mount_overlay(const std::string& layers, const std::string& target) {
    if (!mount_tmpfs_at(layers)) return false;
    for (const char* folder : {"/lower", "/upper", "/work"}) {
      if (!make_folders(layers + folder)) return false;
    }
    const std::string options =
        "lowerdir=" + layers + "/lower,upperdir=" + layers + "/upper,workdir=" + layers + "/work";
    return mount_at("overlay", target, "overlay", 0, options);
  }

  // No trash folder of any kind at top.
  static void expect_no_trash_at(const std::string& top) {
    for (const std::string& name :
         {std::string("/.Trash"), "/.Trash-" + std::to_string(::geteuid())}) {
      EXPECT_FALSE(exists(top + name)) << top + name;
    }
  }
};

TEST_P(SystemMountTest, LeavesItsItemsInPlaceAndMakesNothingThere) {
  const std::string top = mount_system_place(GetParam().place);
  if (top.empty()) {
    ASSERT_TRUE(IsSkipped() || HasFailure()) << "nothing mounted and nothing said";
    return;
  }
  // Whatever is at top is a file system of this test's own, not the machine's.
  struct stat mounted, machine;
  ASSERT_EQ(::stat(top.c_str(), &mounted), 0);
  ASSERT_EQ(::stat(root_.path().c_str(), &machine), 0);
  ASSERT_NE(mounted.st_dev, machine.st_dev);
  ASSERT_TRUE(write_file(top + "/photo.jpg", "p"));
  ASSERT_TRUE(make_folders(top + "/album"));
  ASSERT_TRUE(write_file(top + "/album/a.jpg", "a"));
  // An item on the home trash's own file system beside them still goes there.
  ASSERT_TRUE(write_file(path("notes.txt"), "n"));

  const ProcessResult r = trash({top + "/photo.jpg", top + "/album", path("notes.txt")});
  EXPECT_EQ(r.out, "ok 0 aborted\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(top + "/photo.jpg"), "p");
  EXPECT_EQ(read_file(top + "/album/a.jpg"), "a");
  expect_no_trash_at(top);
  const auto trashed = entries(home_trash());
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_EQ(trashed.begin()->second.path, path("notes.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, SystemMountTest,
    ::testing::Values(SystemMountCase{"tmpfs", SystemPlace::kTmpfs},
                      SystemMountCase{"overlay", SystemPlace::kOverlay},
                      SystemMountCase{"disk_at_mnt", SystemPlace::kDiskAtMnt},
                      SystemMountCase{"disk_at_a_gvfs_folder", SystemPlace::kDiskAtGvfsFolder},
                      SystemMountCase{"folder_of_a_disk", SystemPlace::kFolderOfADisk}),
    LabelName());

// A trash that an older dustpan or another tool (trash-put) made on such a mount is still the
// user's, and holds what the user deleted: empty empties it, as trash-empty does.
class LeftTrashTest : public MountedTrashTest {};

TEST_F(LeftTrashTest, EmptyEmptiesTrashesLeftOnSystemMounts) {
  if (!peers_available({"trash-put"})) return;
  const std::string ram = mount_tmpfs("ram");
  ASSERT_TRUE(write_file(ram + "/old.txt", "o"));
  ASSERT_EQ(peer({"trash-put", ram + "/old.txt"}).status, 0);
  ASSERT_EQ(entries(private_mount_trash(ram)).size(), 1u);
  EXPECT_EQ(empty().out, "ok 0\n");
  EXPECT_TRUE(entries(private_mount_trash(ram)).empty());
  EXPECT_TRUE(record_names(private_mount_trash(ram)).empty());
}

// The desktop's own view, through gio and gvfsd-trash on a private session bus, as the user who
// mounted a stick: it lists what dustpan trashed on the stick, and shows no trash on a tmpfs,
// not even one that an older dustpan or trash-put made there (trash-list does show that one).
class FileManagerViewTest : public MountedTrashTest {
 protected:
  void SetUp() override {
    MountedTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!peers_available({"dbus-run-session", "setpriv", "unshare", "gio", "trash-list"})) return;
    ASSERT_EQ(::mkdir(runtime().c_str(), 0700), 0);
    for (const std::string& folder : {root_.path(), home(), work(), runtime()}) give_away(folder);
    ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
  }

  std::string runtime() const { return root_ / "runtime"; }
  uid_t user() const { return ::geteuid() == 0 ? kNobody : ::geteuid(); }
  void give_away(const std::string& path) const {
    ASSERT_EQ(::lchown(path.c_str(), user(), user()), 0) << path;
  }

  ProcessResult as_user(const std::vector<std::string>& command) {
    std::vector<std::string> argv = as_unprivileged_user();
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<std::string> env = test_environment(home());
    env.push_back("XDG_RUNTIME_DIR=" + runtime());
    return run_process(argv, env, work());
  }
  ProcessResult in_session(const std::vector<std::string>& command) {
    std::vector<std::string> env = test_environment(home());
    env.push_back("XDG_RUNTIME_DIR=" + runtime());
    return run_process(in_private_session(command), env, work());
  }
};

TEST_F(FileManagerViewTest, ListsWhatDustpanTrashedOnADiskAndNothingOnATmpfs) {
  const std::string stick = root_ / "stick";
  if (!mount_image(ImageKind::kExt4, stick, user())) return;
  const std::string ram = root_ / "ram";
  ASSERT_TRUE(mount_tmpfs_at(ram));
  give_away(ram);
  const std::string old_trash = ram + "/.Trash-" + std::to_string(user());
  for (const std::string& folder : {old_trash, old_trash + "/files", old_trash + "/info"}) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    give_away(folder);
  }
  const std::string files[] = {stick + "/photo.jpg", ram + "/notes.txt", old_trash + "/files/old",
                               old_trash + "/info/old.trashinfo"};
  for (const std::string& file : files) {
    ASSERT_TRUE(write_file(file, file.ends_with(".trashinfo")
                                     ? "[Trash Info]\nPath=old\nDeletionDate=2026-01-01T00:00:00\n"
                                     : "x"));
    give_away(file);
  }
  ASSERT_TRUE(write_file(root_ / "list.txt", stick + "/photo.jpg\n" + ram + "/notes.txt\n"));

  const ProcessResult r = as_user({DUSTPAN_BINARY, "trash", root_ / "list.txt"});
  EXPECT_EQ(r.out, "ok 0 aborted\n") << r.err;
  EXPECT_TRUE(exists(ram + "/notes.txt"));
  EXPECT_FALSE(exists(stick + "/photo.jpg"));

  const ProcessResult listed =
      in_session({"gio", "list", "--attributes=trash::orig-path", "trash://"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(gio_trash_paths(listed.out), std::vector<std::string>{stick + "/photo.jpg"});
  const ProcessResult peer_listed = as_user({"trash-list"});
  EXPECT_NE(peer_listed.out.find(stick + "/photo.jpg\n"), std::string::npos) << peer_listed.out;
  EXPECT_NE(peer_listed.out.find(ram + "/old\n"), std::string::npos) << peer_listed.out;
}

}  // namespace
