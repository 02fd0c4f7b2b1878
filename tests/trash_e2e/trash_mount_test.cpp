// Trashing on file systems of their own: each test mounts disk images (ext4, as a second disk or
// a stick would be) in a private mount namespace, so per-mount trash folders are exercised
// without touching the machine's. A tmpfs gets no trash of its own: a test mounts one only where
// it holds a home trash, which does not care.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/label_name.h"
#include "support/status_lines.h"
#include "support/trash_fixture.h"

namespace {

const std::string kUid = std::to_string(::geteuid());

class MountTrashTest : public MountedTrashTest {
 protected:
  void SetUp() override {
    MountedTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    volume_ = root_ / "volume";
    // A fatal failure, or the skip, keeps the test from running.
    ASSERT_TRUE(mount_image(ImageKind::kExt4, volume_) || IsSkipped());
  }
  std::string private_trash() const { return private_mount_trash(volume_); }

  std::string volume_;
};

// Runs dustpan with the list given and an environment of HOME=home, XDG_DATA_HOME below it,
// or neither when home is empty.
ProcessResult trash_as(const std::string& home, const std::string& list_content,
                       const std::string& list, const std::string& cwd) {
  EXPECT_TRUE(write_file(list, list_content));
  EnvironmentChanges no_home;
  if (home.empty()) no_home = {{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}};
  return run_dustpan({"trash", list}, home, cwd, no_home);
}

TEST_F(MountTrashTest, ItemGoesToItsMountsTrashWithARelativePath) {
  if (!peers_available({"trash-list"})) return;
  ASSERT_TRUE(make_folders(volume_ + "/docs"));
  ASSERT_TRUE(write_file(volume_ + "/docs/a b.txt", "a"));
  const ProcessResult r = trash({volume_ + "/docs/a b.txt"});
  EXPECT_EQ(r.out, "ok 0\n");
  const auto trashed = entries(private_trash());
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_EQ(trashed.at("a b.txt").path, "docs/a b.txt");
  EXPECT_TRUE(is_valid_record(trashed.at("a b.txt").record));
  EXPECT_FALSE(exists(home_trash()));
  struct stat st;
  ASSERT_EQ(::stat(private_trash().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Other tools find it on the mount and show the whole original path.
  EXPECT_EQ(trash_list(), std::vector<std::string>{volume_ + "/docs/a b.txt"});
}

TEST_F(MountTrashTest, SharedTrashWithStickyBitIsPreferred) {
  ASSERT_EQ(::mkdir((volume_ + "/.Trash").c_str(), 01777), 0);
  ASSERT_EQ(::chmod((volume_ + "/.Trash").c_str(), 01777), 0);
  ASSERT_TRUE(write_file(volume_ + "/x", "x"));
  EXPECT_EQ(trash({volume_ + "/x"}).out, "ok 0\n");
  EXPECT_EQ(entries(shared_mount_trash(volume_)).at("x").path, "x");
  EXPECT_FALSE(exists(private_trash()));
}

struct SharedTrashCase {
  const char* label;
  void (*make)(const std::string& volume);
};

class UnsafeSharedTrashTest : public MountTrashTest,
                              public ::testing::WithParamInterface<SharedTrashCase> {};

TEST_P(UnsafeSharedTrashTest, IsNotUsedAtAll) {
  GetParam().make(volume_);
  ASSERT_TRUE(write_file(volume_ + "/x", "x"));
  EXPECT_EQ(trash({volume_ + "/x"}).out, "ok 0\n");
  EXPECT_EQ(entries(private_trash()).at("x").path, "x");
  EXPECT_FALSE(exists(shared_mount_trash(volume_) + "/files"));
  EXPECT_FALSE(exists(volume_ + "/elsewhere/" + kUid));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, UnsafeSharedTrashTest,
    ::testing::Values(SharedTrashCase{"without_sticky_bit",
                                      [](const std::string& v) {
                                        ::mkdir((v + "/.Trash").c_str(), 0777);
                                        ::chmod((v + "/.Trash").c_str(), 0777);
                                      }},
                      SharedTrashCase{"symbolic_link",
                                      [](const std::string& v) {
                                        ::mkdir((v + "/elsewhere").c_str(), 01777);
                                        ::chmod((v + "/elsewhere").c_str(), 01777);
                                        ::symlink("elsewhere", (v + "/.Trash").c_str());
                                      }},
                      SharedTrashCase{"user_folder_of_someone_else",
                                      [](const std::string& v) {
                                        ::mkdir((v + "/.Trash").c_str(), 01777);
                                        ::chmod((v + "/.Trash").c_str(), 01777);
                                        ::mkdir(shared_mount_trash(v).c_str(), 0700);
                                        ::chown(shared_mount_trash(v).c_str(), 4242, 4242);
                                      }}),
    LabelName());

struct PrivateTrashCase {
  const char* label;
  void (*make)(const std::string& trash, const std::string& volume);
};

class UnusablePrivateTrashTest : public MountTrashTest,
                                 public ::testing::WithParamInterface<PrivateTrashCase> {};

TEST_P(UnusablePrivateTrashTest, LeavesTheItemAndWritesNothingThroughIt) {
  ASSERT_TRUE(make_folders(volume_ + "/decoy"));
  GetParam().make(private_trash(), volume_);
  ASSERT_TRUE(write_file(volume_ + "/keep", "k"));
  const ProcessResult r = trash({volume_ + "/keep"});
  EXPECT_EQ(r.out, "ok 0 aborted\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(volume_ + "/keep"), "k");
  EXPECT_FALSE(exists(volume_ + "/decoy/files"));
  EXPECT_FALSE(exists(volume_ + "/decoy/info"));
  EXPECT_FALSE(exists(private_trash() + "/files/keep"));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, UnusablePrivateTrashTest,
    ::testing::Values(PrivateTrashCase{"symbolic_link",
                                       [](const std::string& trash, const std::string&) {
                                         ::symlink("decoy", trash.c_str());
                                       }},
                      PrivateTrashCase{"owned_by_someone_else",
                                       [](const std::string& trash, const std::string&) {
                                         ::mkdir(trash.c_str(), 0700);
                                         ::chown(trash.c_str(), 4242, 4242);
                                       }},
                      PrivateTrashCase{"writable_by_others",
                                       [](const std::string& trash, const std::string&) {
                                         ::mkdir(trash.c_str(), 0777);
                                         ::chmod(trash.c_str(), 0777);
                                       }},
                      PrivateTrashCase{"files_is_a_link",
                                       [](const std::string& trash, const std::string& volume) {
                                         ::mkdir(trash.c_str(), 0700);
                                         ::symlink((volume + "/decoy").c_str(),
                                                   (trash + "/files").c_str());
                                       }},
                      PrivateTrashCase{"info_is_a_file",
                                       [](const std::string& trash, const std::string&) {
                                         ::mkdir(trash.c_str(), 0700);
                                         write_file(trash + "/info", "not a folder");
                                       }}),
    LabelName());

TEST_F(MountTrashTest, MissingItemLeavesNoTrashBehind) {
  const ProcessResult r = trash({volume_ + "/missing"});
  EXPECT_EQ(r.out, "error 2\n");
  EXPECT_FALSE(exists(private_trash()));
}

TEST_F(MountTrashTest, MountPointIsRefusedAndLeavesNoTrashBehind) {
  // A mount point is the top of its own file system, so its trash would be inside it: refused,
  // and the trash folder made while finding that out is taken away again.
  const std::string inner = volume_ + "/inner";
  if (!mount_image(ImageKind::kExt4, inner)) return;
  ASSERT_TRUE(write_file(inner + "/data", "d"));
  const ProcessResult r = trash({inner});
  EXPECT_EQ(r.out, "error 5\n");
  EXPECT_EQ(read_file(inner + "/data"), "d");
  EXPECT_FALSE(exists(private_mount_trash(inner)));
  EXPECT_FALSE(exists(private_trash()));
}

TEST_F(MountTrashTest, ReadOnlyFileSystemIsAnError) {
  const std::string frozen = volume_;
  ASSERT_TRUE(write_file(frozen + "/x", "x"));
  ASSERT_EQ(::mount(nullptr, frozen.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  const ProcessResult r = trash({frozen + "/x"});
  EXPECT_EQ(r.out, "error 19\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(frozen + "/x"), "x");
}

TEST_F(MountTrashTest, FullFileSystemLeavesTheItemAndNoPartialRecord) {
  const std::string full = volume_;
  ASSERT_TRUE(write_file(full + "/item", "precious"));
  ASSERT_TRUE(make_folders(private_mount_trash(full) + "/files"));
  ASSERT_TRUE(make_folders(private_mount_trash(full) + "/info"));
  // Fill every last block: a large file, then files of one byte, since on ext4 growing a large
  // file takes room for its own bookkeeping that a new small file does not need.
  const std::string block(4096, 'f');
  const int fd = ::open((full + "/filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  for (int n = 0;; ++n) {
    const std::string small = full + "/filler" + std::to_string(n);
    const int small_fd = ::open(small.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    const bool fits = small_fd >= 0 && ::write(small_fd, "f", 1) == 1;
    ::close(small_fd);
    if (!fits) break;
  }
  ::syncfs(fd);
  ::close(fd);
  const ProcessResult r = trash({full + "/item"});
  EXPECT_EQ(r.out, "error 112\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(full + "/item"), "precious");
  EXPECT_TRUE(record_names(private_mount_trash(full)).empty());
}

TEST_F(MountTrashTest, ItemReachedThroughALinkIsRecordedBelowItsMount) {
  // The link is outside the volume: the record names the item by its path below the mount, which
  // stays right wherever the volume is mounted next, not by the way it was reached.
  ASSERT_TRUE(make_folders(volume_ + "/docs"));
  ASSERT_TRUE(write_file(volume_ + "/docs/a", "a"));
  ASSERT_EQ(::symlink(volume_.c_str(), path("to-volume").c_str()), 0);
  EXPECT_EQ(trash({path("to-volume/docs/a")}).out, "ok 0\n");
  EXPECT_EQ(entries(private_trash()).at("a").path, "docs/a");
  EXPECT_FALSE(exists(home_trash()));
}

TEST_F(MountTrashTest, BindMountOfTheHomeFileSystemUsesItsOwnTrash) {
  // The bind mount shares the home trash's device, but a rename across mounts fails: the item
  // goes to the bind mount's own trash instead of being copied. It binds the whole file system,
  // as a desktop shows it; a folder bound on its own is the system's (see trash_internal_test).
  const std::string home = volume_ + "/home";
  ASSERT_TRUE(make_folders(home + "/.local/share/Trash/files"));
  ASSERT_TRUE(make_folders(home + "/.local/share/Trash/info"));
  ASSERT_TRUE(write_file(volume_ + "/x", "x"));
  const std::string bound = root_ / "bound";
  ASSERT_TRUE(make_folders(bound));
  ASSERT_TRUE(bind_mount(volume_, bound));
  const ProcessResult r = trash_as(home, bound + "/x\n", root_ / "list.txt", work());
  EXPECT_EQ(r.out, "ok 0\n");
  EXPECT_EQ(entries(private_mount_trash(bound)).at("x").path, "x");
  EXPECT_TRUE(entries(home + "/.local/share/Trash").empty());
}

// An item on the home trash's file system goes to the home trash or stays where it is: never to
// a trash at the top of that file system (for root, /.Trash-0 on the system disk).
struct UnusableHomeTrashCase {
  const char* label;
  void (*make)(const std::string& trash, const std::string& decoy);
};

class UnusableHomeTrashTest : public MountTrashTest,
                              public ::testing::WithParamInterface<UnusableHomeTrashCase> {};

TEST_P(UnusableHomeTrashTest, LeavesItemsOnItsFileSystemWhereTheyAre) {
  const std::string home = volume_ + "/home";
  const std::string trash = home + "/.local/share/Trash";
  ASSERT_TRUE(make_folders(home + "/.local/share"));
  ASSERT_TRUE(make_folders(volume_ + "/decoy"));
  GetParam().make(trash, volume_ + "/decoy");
  ASSERT_TRUE(write_file(volume_ + "/x", "x"));
  const std::string other = root_ / "other";
  if (!mount_image(ImageKind::kExt4, other)) return;
  ASSERT_TRUE(write_file(other + "/y", "y"));

  // The second item is on another file system, whose own trash takes it as before.
  const ProcessResult r =
      trash_as(home, volume_ + "/x\n" + other + "/y\n", root_ / "list.txt", work());
  EXPECT_EQ(r.out, "ok 0 aborted\n");
  EXPECT_EQ(read_file(volume_ + "/x"), "x");
  EXPECT_FALSE(exists(private_trash()));
  EXPECT_FALSE(exists(volume_ + "/.Trash"));
  EXPECT_TRUE(std::filesystem::is_empty(volume_ + "/decoy"));
  EXPECT_EQ(entries(private_mount_trash(other)).at("y").path, "y");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, UnusableHomeTrashTest,
    ::testing::Values(
        // root running with another user's HOME: that user's trash is not ours to fill.
        UnusableHomeTrashCase{"owned_by_someone_else",
                              [](const std::string& trash, const std::string&) {
                                for (const char* sub : {"", "/files", "/info"}) {
                                  make_folders(trash + sub);
                                  ::chown((trash + sub).c_str(), 4242, 4242);
                                }
                              }},
        UnusableHomeTrashCase{"info_is_a_file",
                              [](const std::string& trash, const std::string&) {
                                make_folders(trash + "/files");
                                write_file(trash + "/info", "not a folder");
                              }},
        // A link is followed only to a folder no one else may write in.
        UnusableHomeTrashCase{"a_symbolic_link",
                              [](const std::string& trash, const std::string& decoy) {
                                ::chmod(decoy.c_str(), 0777);
                                ::symlink(decoy.c_str(), trash.c_str());
                              }}),
    LabelName());

TEST_F(MountTrashTest, WithoutAHomeTrashItemsGoToTheirOwnMountsTrash) {
  // HOME unset and XDG_DATA_HOME unset: there is no home trash at all.
  ASSERT_TRUE(write_file(volume_ + "/x", "x"));
  const ProcessResult r = trash_as("", volume_ + "/x\n", root_ / "list.txt", work());
  EXPECT_EQ(r.out, "ok 0\n");
  EXPECT_EQ(entries(private_trash()).at("x").path, "x");
}

// sudo keeping HOME: root must not make root-owned folders in the user's home, which would lock
// the user out of their own data folder. The home trash is used or made only below a folder
// that belongs to whoever runs dustpan.
struct SudoCase {
  const char* label;
  const char* theirs;  // folders below the home, the user's like the home itself
  const char* ours;    // a folder below those, root's
  bool trashed;
};

class SudoKeepingHomeTest : public MountTrashTest,
                            public ::testing::WithParamInterface<SudoCase> {};

TEST_P(SudoKeepingHomeTest, NeverMakesFoldersInSomeoneElsesHome) {
  const std::string home = volume_ + "/home";
  ASSERT_TRUE(make_folders(home));
  ASSERT_EQ(::chown(home.c_str(), 4242, 4242), 0);
  std::string made = home;
  for (std::string rest = GetParam().theirs; !rest.empty();) {
    const std::size_t slash = rest.find('/');
    made += "/" + rest.substr(0, slash);
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    ASSERT_EQ(::mkdir(made.c_str(), 0755), 0);
    ASSERT_EQ(::chown(made.c_str(), 4242, 4242), 0);
  }
  if (*GetParam().ours) {
    made += "/" + std::string(GetParam().ours);
    ASSERT_TRUE(make_folders(made));
  }
  ASSERT_TRUE(write_file(home + "/x", "x"));

  const ProcessResult r = trash_as(home, home + "/x\n", root_ / "list.txt", work());
  const std::string trash = home + "/.local/share/Trash";
  if (GetParam().trashed) {
    EXPECT_EQ(r.out, "ok 0\n");
    EXPECT_EQ(entries(trash).at("x").path, home + "/x");
  } else {
    EXPECT_EQ(r.out, "ok 0 aborted\n");
    EXPECT_EQ(read_file(home + "/x"), "x");
    EXPECT_FALSE(exists(trash));
    EXPECT_FALSE(exists(private_trash()));
    // Nothing was made below the deepest folder there was.
    if (made == home) {
      EXPECT_FALSE(exists(home + "/.local"));
    } else {
      EXPECT_TRUE(std::filesystem::is_empty(made)) << made;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Homes, SudoKeepingHomeTest,
    ::testing::Values(SudoCase{"home_alone", "", "", false},
                      SudoCase{"with_local", ".local", "", false},
                      SudoCase{"with_data_home", ".local/share", "", false},
                      // A data home of root's own in the user's home is root's to use.
                      SudoCase{"data_home_of_ours", ".local", "share", true}),
    LabelName());

// A folder holding the home trash is never trashed, whatever file system it is on and through
// whatever mount it is named: here the home trash is on a file system mounted inside HOME, so
// HOME and the folders above the mount point are on another file system than the trash.
struct HomeHolderCase {
  const char* label;
  bool usable;  // whether the home trash is usable
};

class HomeTrashHolderTest : public MountTrashTest,
                            public ::testing::WithParamInterface<HomeHolderCase> {};

TEST_P(HomeTrashHolderTest, IsRefusedWhereverItIsMounted) {
  const std::string home = volume_ + "/home";
  const std::string data_home = home + "/.local/share";
  ASSERT_TRUE(make_folders(data_home));
  ASSERT_TRUE(mount_tmpfs_at(data_home));
  ASSERT_TRUE(make_folders(data_home + "/Trash/files"));
  if (GetParam().usable) {
    ASSERT_TRUE(make_folders(data_home + "/Trash/info"));
  } else {
    ASSERT_TRUE(write_file(data_home + "/Trash/info", "not a folder"));
  }
  ASSERT_TRUE(write_file(home + "/notes", "n"));
  const std::string bound = root_ / "bound";
  ASSERT_TRUE(make_folders(bound));
  ASSERT_TRUE(bind_mount(volume_, bound));

  // Through the bind mount first: the home as another mount shows it, on another mount.
  for (const std::string& item : {bound + "/home", home + "/.local", home}) {
    const ProcessResult r = trash_as(home, item + "\n", root_ / "list.txt", work());
    EXPECT_EQ(r.out, "error 5\n") << item;
  }
  EXPECT_EQ(read_file(home + "/notes"), "n");
  EXPECT_TRUE(exists(data_home + "/Trash/files"));
  EXPECT_FALSE(exists(private_trash()));
  EXPECT_FALSE(exists(private_mount_trash(bound)));
}

INSTANTIATE_TEST_SUITE_P(HomeTrashes, HomeTrashHolderTest,
                         ::testing::Values(HomeHolderCase{"usable", true},
                                           HomeHolderCase{"unusable", false}),
                         LabelName());

TEST_F(MountTrashTest, EmptyEmptiesMountTrashesButNeverThroughALink) {
  const std::string second = root_ / "second";
  if (!mount_image(ImageKind::kExt4, second)) return;
  ASSERT_TRUE(write_file(volume_ + "/a", "a"));
  ASSERT_TRUE(write_file(second + "/b", "b"));
  ASSERT_TRUE(write_file(path("c"), "c"));
  ASSERT_EQ(trash({volume_ + "/a", second + "/b", path("c")}).out, "ok 0\n");
  // Mounted twice: still one trash, emptied once. The second mount is read-only, so emptying
  // the trash again through it would fail (EROFS) and show in the answer.
  const std::string again = root_ / "again";
  ASSERT_TRUE(make_folders(again));
  ASSERT_TRUE(bind_mount_read_only(volume_, again));
  // A trash folder that is a link to precious files must never be emptied through.
  const std::string third = root_ / "third";
  if (!mount_image(ImageKind::kExt4, third)) return;
  ASSERT_TRUE(make_folders(third + "/precious/files"));
  ASSERT_TRUE(make_folders(third + "/precious/info"));
  ASSERT_TRUE(write_file(third + "/precious/files/keep", "keep"));
  ASSERT_EQ(::symlink("precious", private_mount_trash(third).c_str()), 0);

  EXPECT_EQ(empty().out, "ok 0\n");
  EXPECT_TRUE(entries(private_mount_trash(volume_)).empty());
  EXPECT_TRUE(entries(private_mount_trash(second)).empty());
  EXPECT_TRUE(record_names(private_mount_trash(second)).empty());
  EXPECT_TRUE(entries(home_trash()).empty());
  EXPECT_EQ(read_file(third + "/precious/files/keep"), "keep");
  EXPECT_EQ(empty().out, kAlreadyEmptyLine);
}

}  // namespace
