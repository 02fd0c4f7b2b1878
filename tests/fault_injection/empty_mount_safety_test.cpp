// Emptying where mounts, older kernels and other programs make the trash something else than it
// seems, in process so that the system's answers can be shaped and the worst moments staged.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/trash/trash.h"
#include "support/fault_injection.h"
#include "support/label_name.h"
#include "support/trash_fixture.h"
#include "support/trash_outcomes.h"

namespace {

class EmptyInProcessTest : public InProcessTrashTest {
 protected:
  void SetUp() override {
    InProcessTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(make_folders(trash() + "/files"));
    ASSERT_TRUE(make_folders(trash() + "/info"));
    victim_ = fs_ + "/victim";
    ASSERT_TRUE(make_folders(victim_));
    ASSERT_TRUE(write_file(victim_ + "/keep", "keep"));
  }
  std::string trash() const { return trash_in_fs(); }
  void record(const std::string& name) {
    ASSERT_TRUE(write_file(trash() + "/info/" + name + ".trashinfo",
                           "[Trash Info]\nPath=/" + name + "\nDeletionDate=2026-01-01T00:00:00\n"));
  }

  std::string victim_;
};

struct KernelCase {
  const char* label;
  bool file_handles;
  const char* mount_at;  // below the trash
};

class OlderKernelTest : public EmptyInProcessTest,
                        public ::testing::WithParamInterface<KernelCase> {};

TEST_P(OlderKernelTest, NeverEmptiesAMountOfTheSameFileSystem) {
  // A bind mount shares the device of the folder it is mounted on: only its mount id, or the
  // mount point refusing removal, tells it apart.
  ASSERT_TRUE(make_folders(trash() + "/files/b"));
  ASSERT_TRUE(write_file(trash() + "/files/a", "a"));
  record("a");
  record("b");
  ASSERT_TRUE(bind_mount(victim_, trash() + GetParam().mount_at));
  trash::EmptyOutcome outcome;
  {
    fault::OlderKernel older(GetParam().file_handles);
    outcome = trash::empty_every_trash();
  }
  EXPECT_EQ(outcome.first_errno, EXDEV);
  EXPECT_EQ(read_file(victim_ + "/keep"), "keep");
}

INSTANTIATE_TEST_SUITE_P(Mounts, OlderKernelTest,
                         ::testing::Values(KernelCase{"inside_files", true, "/files/b"},
                                           KernelCase{"inside_files_without_file_handles", false,
                                                      "/files/b"},
                                           KernelCase{"over_files", true, "/files"},
                                           KernelCase{"over_info", true, "/info"}),
                         LabelName());

TEST_F(EmptyInProcessTest, NoModeChangesInAMountInsideTheTrash) {
  // A folder of the user's, which the user cannot read, is mounted into the trash just after the
  // walk found the folder there not empty: emptying opens such folders up, but this one is no
  // longer the trash's.
  ASSERT_EQ(::chmod(victim_.c_str(), 0), 0);
  ASSERT_TRUE(bind_mount(victim_, trash() + "/files/b"));
  record("b");
  bool not_empty = false;
  bool refused = false;
  {
    fault::Interposition mounted_meanwhile([&](const fault::CallSite& site) {
      const bool b = std::string(site.path) == "b";
      if (site.call == fault::Call::kUnlinkat && b && !not_empty) {
        not_empty = true;
        return ENOTEMPTY;
      }
      if (site.call == fault::Call::kOpenat && b && !refused) {
        refused = true;
        return EACCES;
      }
      return 0;
    });
    EXPECT_EQ(trash::empty_every_trash().first_errno, EXDEV);
  }
  struct stat st;
  ASSERT_EQ(::stat(victim_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u);
}

// Files named "stuck" cannot be removed, as if they were someone else's.
int stuck_files(const fault::CallSite& site) {
  return site.call == fault::Call::kUnlinkat && std::string(site.path) == "stuck" ? EACCES : 0;
}

TEST_F(EmptyInProcessTest, AFolderThatKeepsSomethingIsNotEnteredAgainWhereverItGoes) {
  // A and B each hold a folder with a file. The file of whichever the walk reaches first cannot
  // be removed, so that folder keeps it; once the walk has climbed out of it, a second program
  // moves that folder into the other side. The walk meets it there again and must pass it by,
  // counting the other side as keeping something, instead of going round for ever.
  for (const char* side : {"A", "B"}) {
    const std::string held = trash() + "/files/top/" + side + "/held" + side;
    ASSERT_TRUE(make_folders(held));
    ASSERT_TRUE(write_file(held + "/stuck" + side, "s"));
  }
  record("top");
  std::string first;  // the side reached first, whose file stays
  bool moved = false;
  long calls = 0;
  trash::EmptyOutcome outcome;
  {
    fault::Interposition second_program([&](const fault::CallSite& site) {
      if (++calls > 100000) return EIO;  // going round for ever: end it, and fail below
      const std::string path = site.path;
      if (site.call == fault::Call::kUnlinkat && path.rfind("stuck", 0) == 0) {
        if (first.empty()) first = path.substr(5);
        return path == "stuck" + first ? EACCES : 0;
      }
      // Climbed back out of the folder: about to read on in its parent.
      if (site.call == fault::Call::kLseek && !first.empty() && !moved) {
        moved = true;
        const std::string other = first == "A" ? "B" : "A";
        const std::string top = trash() + "/files/top/";
        EXPECT_EQ(::rename((top + first + "/held" + first).c_str(),
                           (top + other + "/held" + first).c_str()),
                  0);
      }
      return 0;
    });
    outcome = trash::empty_every_trash();
  }
  EXPECT_LT(calls, 100000) << "the walk went round for ever";
  EXPECT_TRUE(moved);
  EXPECT_EQ(outcome.first_errno, EACCES);
  EXPECT_TRUE(is_valid_record(read_file(trash() + "/info/top.trashinfo")));
}

TEST_F(EmptyInProcessTest, AFolderThatKeepsSomethingIsKnownOnOverlays) {
  // On an overlay whose layers are other file systems, a folder's entry and the folder itself
  // report different inode numbers.
  const std::string lower = mount_tmpfs("lower");
  const std::string upper = mount_tmpfs("upper");
  ASSERT_TRUE(make_folders(lower + "/Trash/files/top/k"));
  ASSERT_TRUE(make_folders(lower + "/Trash/info"));
  ASSERT_TRUE(write_file(lower + "/Trash/files/top/k/stuck", "s"));
  ASSERT_TRUE(make_folders(upper + "/u"));
  ASSERT_TRUE(make_folders(upper + "/w"));
  const std::string data = fs_ + "/overlaid";
  ASSERT_TRUE(make_folders(data));
  const std::string options =
      "lowerdir=" + lower + ",upperdir=" + upper + "/u,workdir=" + upper + "/w";
  ASSERT_TRUE(mount_at("overlay", data, "overlay", 0, options));
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  long calls = 0;
  trash::EmptyOutcome outcome;
  {
    fault::Interposition guarded([&](const fault::CallSite& site) {
      if (++calls > 100000) return EIO;
      return stuck_files(site);
    });
    outcome = trash::empty_every_trash();
  }
  EXPECT_LT(calls, 100000) << "the walk went round for ever";
  EXPECT_EQ(outcome.first_errno, EACCES);
  EXPECT_EQ(read_file(data + "/Trash/files/top/k/stuck"), "s");
}

TEST_F(EmptyInProcessTest, ATreeTakenOutOfTheTrashMeanwhileIsLeftAlone) {
  // The user restores a folder while an empty run is working inside it.
  for (const char* sub : {"s1", "s2", "s3"}) {
    const std::string deep = trash() + "/files/Big/" + sub + "/deep";
    ASSERT_TRUE(make_folders(deep));
    ASSERT_TRUE(write_file(deep + "/doc", sub));
  }
  record("Big");
  const std::string restored = fs_ + "/home/Big";
  bool moved = false;
  trash::EmptyOutcome outcome;
  {
    fault::Interposition restore([&](const fault::CallSite& site) {
      if (site.call == fault::Call::kOpenat && std::string(site.path) == "deep" && !moved) {
        moved = true;
        EXPECT_EQ(::rename((trash() + "/files/Big").c_str(), restored.c_str()), 0);
      }
      return 0;
    });
    outcome = trash::empty_every_trash();
  }
  ASSERT_TRUE(moved);
  EXPECT_NE(outcome.first_errno, 0);
  for (const char* sub : {"s1", "s2", "s3"}) {
    EXPECT_EQ(read_file(restored + "/" + sub + "/deep/doc"), sub);
  }
}

TEST_F(EmptyInProcessTest, ARecordLockHeldByAStrangerMakesTheTrashBusyNotHung) {
  // Something other than a run of ours holds the exclusive lock on info/ and never lets go.
  const int stranger = ::open((trash() + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(stranger, 0);
  ASSERT_EQ(::flock(stranger, LOCK_EX), 0);
  ASSERT_TRUE(write_file(fs_ + "/home/one", "1"));
  ASSERT_TRUE(write_file(fs_ + "/home/two", "2"));
  long sleeps = 0;
  {
    // Waits are counted, not slept.
    fault::Interposition no_sleeping([&](const fault::CallSite& site) {
      if (site.call != fault::Call::kNanosleep) return 0;
      ++sleeps;
      return EINTR;
    });
    TrashOutcomes outcomes;
    trash::Trasher trasher(outcomes.report());
    trasher.trash(0, fs_ + "/home/one");
    EXPECT_EQ(outcomes.by_place[0].errno_value, EBUSY);
    const long first_wait = sleeps;
    EXPECT_GT(first_wait, 0);
    trasher.trash(1, fs_ + "/home/two");
    EXPECT_EQ(outcomes.by_place[1].errno_value, EBUSY);
    EXPECT_EQ(sleeps, first_wait);  // a busy trash is not waited for twice in a run
    EXPECT_EQ(trash::empty_every_trash().first_errno, EBUSY);
  }
  ::close(stranger);
  EXPECT_EQ(read_file(fs_ + "/home/one"), "1");
  EXPECT_EQ(read_file(fs_ + "/home/two"), "2");
}

}  // namespace
