// The built dustpan emptying the home trash, whoever filled it.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "support/label_name.h"
#include "support/status_lines.h"
#include "support/trash_fixture.h"
#include "support/trees.h"

namespace {

class EmptyTest : public TrashTest {
 protected:
  // An entry put straight into the home trash: files/NAME (made by the caller) and its record.
  void record(const std::string& name) {
    ASSERT_TRUE(make_folders(home_trash() + "/info"));
    ASSERT_TRUE(
        write_file(home_trash() + "/info/" + name + ".trashinfo",
                   "[Trash Info]\nPath=/x/" + name + "\nDeletionDate=2026-01-01T00:00:00\n"));
  }
  void expect_empty_trash() {
    EXPECT_TRUE(entries(home_trash()).empty());
    EXPECT_TRUE(record_names(home_trash()).empty());
  }
};

TEST_F(EmptyTest, EmptiesWhatDustpanAndItsPeersTrashed) {
  if (!peers_available({"gio", "trash-put"})) return;
  ASSERT_TRUE(write_file(path("ours"), "1"));
  ASSERT_TRUE(make_folders(path("tree/deep/er")));
  ASSERT_TRUE(write_file(path("tree/deep/er/leaf"), "2"));
  ASSERT_EQ(trash({path("ours"), path("tree")}).out, "ok 0\n");
  ASSERT_TRUE(write_file(path("by gio"), "3"));
  ASSERT_TRUE(write_file(path("by trash-put"), "4"));
  const ProcessResult gio = peer({"gio", "trash", path("by gio")});
  ASSERT_EQ(gio.status, 0) << gio.err;
  const ProcessResult put = peer({"trash-put", path("by trash-put")});
  ASSERT_EQ(put.status, 0) << put.err;
  ASSERT_EQ(entries(home_trash()).size(), 4u);

  const ProcessResult r = empty();
  EXPECT_EQ(r.out, "ok 0\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(entries(home_trash()).empty());
  EXPECT_TRUE(record_names(home_trash()).empty());

  const ProcessResult again = empty();
  EXPECT_EQ(again.out, kAlreadyEmptyLine);
  EXPECT_EQ(again.status, 0);
}

TEST_F(EmptyTest, EmptiesFoldersWithoutPermissions) {
  ASSERT_TRUE(make_folders(path("locked/inner")));
  ASSERT_TRUE(write_file(path("locked/inner/file"), "x"));
  ASSERT_EQ(trash({path("locked")}).out, "ok 0\n");
  ASSERT_EQ(::chmod((home_trash() + "/files/locked/inner").c_str(), 0), 0);
  ASSERT_EQ(::chmod((home_trash() + "/files/locked").c_str(), 0500), 0);
  EXPECT_EQ(empty().out, "ok 0\n");
  EXPECT_FALSE(exists(home_trash() + "/files/locked"));
  EXPECT_TRUE(record_names(home_trash()).empty());
}

TEST_F(EmptyTest, TreesOfAnyDepthGoWithFewDescriptorsAndASmallStack) {
  const std::string deep = home_trash() + "/files/deep";
  ASSERT_TRUE(make_folders(deep));
  ASSERT_TRUE(make_deep_tree(deep, 20000));
  record("deep");
  const ProcessResult r =
      run_dustpan_script("ulimit -n 64 && ulimit -s 256 && exec \"$0\" empty", home(), work());
  EXPECT_EQ(r.out, "ok 0\n");
  EXPECT_EQ(r.err, "");
  expect_empty_trash();
  if (exists(deep)) remove_tree(deep);
}

struct TreeCase {
  const char* label;
  void (*make)(const std::string& top, const std::string& outside);
};

class TreeShapeTest : public EmptyTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(TreeShapeTest, GoesWholeAndLeavesWhatLinksPointToAlone) {
  const std::string outside = path("outside");
  ASSERT_TRUE(make_folders(outside));
  ASSERT_TRUE(write_file(outside + "/keep", "keep"));
  const std::string top = home_trash() + "/files/tree";
  ASSERT_TRUE(make_folders(top));
  GetParam().make(top, outside);
  record("tree");
  EXPECT_EQ(empty().out, "ok 0\n");
  expect_empty_trash();
  EXPECT_EQ(read_file(outside + "/keep"), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TreeShapeTest,
    ::testing::Values(TreeCase{"wide_files",
                               [](const std::string& top, const std::string&) {
                                 for (int i = 0; i < 10000; ++i)
                                   write_file(top + "/f" + std::to_string(i), "");
                               }},
                      TreeCase{"wide_folders",
                               [](const std::string& top, const std::string&) {
                                 for (int i = 0; i < 2000; ++i) {
                                   const std::string folder = top + "/d" + std::to_string(i);
                                   make_folders(folder + "/empty");
                                   write_file(folder + "/f", "");
                                 }
                               }},
                      TreeCase{"mixed",
                               [](const std::string& top, const std::string& outside) {
                                 for (int a = 0; a < 10; ++a) {
                                   for (int b = 0; b < 10; ++b) {
                                     const std::string folder =
                                         top + "/a" + std::to_string(a) + "/b" + std::to_string(b);
                                     make_folders(folder);
                                     for (int c = 0; c < 10; ++c)
                                       write_file(folder + "/f" + std::to_string(c), "");
                                     ::symlink(outside.c_str(), (folder + "/to-outside").c_str());
                                   }
                                   make_deep_tree(top + "/a" + std::to_string(a), 50);
                                   ::chmod((top + "/a" + std::to_string(a) + "/b0").c_str(), 0);
                                 }
                               }}),
    LabelName());

TEST_F(EmptyTest, FoldersWithoutPermissionsGoForAUserWithoutPrivileges) {
  // The tests run as root, for whom permissions do not stop anything; here dustpan runs as an
  // ordinary user, who must open such folders up before emptying them.
  if (::geteuid() != 0 || !have_program("setpriv")) GTEST_SKIP() << "needs root and setpriv";
  constexpr int kUser = 65534;
  ASSERT_EQ(::chmod(root_.path().c_str(), 0711), 0);
  const std::string locked = home_trash() + "/files/locked";
  ASSERT_TRUE(make_folders(locked + "/inner/deeper"));
  ASSERT_TRUE(write_file(locked + "/inner/deeper/file", "x"));
  record("locked");
  ASSERT_EQ(
      run_process({"chown", "-R", std::to_string(kUser) + ":" + std::to_string(kUser), home()},
                  {"PATH=/usr/bin:/bin"})
          .status,
      0);
  ASSERT_EQ(::chmod((locked + "/inner/deeper").c_str(), 0), 0);
  ASSERT_EQ(::chmod((locked + "/inner").c_str(), 0100), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
  const std::string user = std::to_string(kUser);
  const ProcessResult r = run_process(
      {"setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", DUSTPAN_BINARY, "empty"},
      test_environment(home()), home());
  EXPECT_EQ(r.out, "ok 0\n") << r.err;
  expect_empty_trash();
}

TEST_F(EmptyTest, TwoEmptiesAtOnceBothSucceed) {
  // Each removes what the other has not reached yet; an entry gone a moment after it was
  // listed was removed by the other run, which is no failure.
  ASSERT_TRUE(make_folders(home_trash() + "/files"));
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "i" + std::to_string(i);
    if (i % 400 == 0) {
      ASSERT_TRUE(make_folders(home_trash() + "/files/" + name + "/a/b"));
      ASSERT_TRUE(write_file(home_trash() + "/files/" + name + "/a/b/c", ""));
    } else {
      ASSERT_TRUE(write_file(home_trash() + "/files/" + name, ""));
    }
    record(name);
  }
  const ProcessResult r = run_dustpan_script("\"$0\" empty & \"$0\" empty & wait", home(), work());
  EXPECT_TRUE(
      std::regex_match(r.out, std::regex("(ok (0|" + std::string(kAlreadyEmptyCode) + ")\n){2}")))
      << r.out;
  expect_empty_trash();
}

TEST_F(EmptyTest, RemovesOrphansLeftoversAndTheSizeCache) {
  ASSERT_TRUE(make_folders(home_trash() + "/files"));
  ASSERT_TRUE(make_folders(home_trash() + "/info"));
  // A record whose item is gone (a run killed between the two steps), an item with no
  // record, an item whose name leaves no room for a record's, and the cache of folder sizes.
  ASSERT_TRUE(write_file(home_trash() + "/info/gone.trashinfo",
                         "[Trash Info]\nPath=/x/gone\nDeletionDate=2026-01-01T00:00:00\n"));
  ASSERT_TRUE(write_file(home_trash() + "/info/half.trashinfo", ""));
  ASSERT_TRUE(write_file(home_trash() + "/files/unrecorded", "u"));
  ASSERT_TRUE(write_file(home_trash() + "/files/" + std::string(250, 'n'), "long"));
  ASSERT_TRUE(write_file(home_trash() + "/directorysizes", "1 2 x\n"));
  // Not a record: there is no item "." or "..". Left alone, like anything else in info/ that is
  // no record.
  ASSERT_TRUE(write_file(home_trash() + "/info/..trashinfo", ""));
  age_records(home_trash());
  // A record without its item written a moment ago may be another tool's, about to move its
  // item in: it stays until it is a minute old.
  ASSERT_TRUE(write_file(home_trash() + "/info/fresh.trashinfo",
                         "[Trash Info]\nPath=/x/fresh\nDeletionDate=2026-01-01T00:00:00\n"));
  EXPECT_EQ(empty().out, "ok 0\n");
  EXPECT_EQ(record_names(home_trash()),
            (std::vector<std::string>{"..trashinfo", "fresh.trashinfo"}));
  EXPECT_TRUE(entries(home_trash()).empty());
  EXPECT_FALSE(exists(home_trash() + "/directorysizes"));
  age_records(home_trash());
  EXPECT_EQ(empty().out, "ok 0\n");
  EXPECT_EQ(record_names(home_trash()), std::vector<std::string>{"..trashinfo"});
  EXPECT_TRUE(entries(home_trash()).empty());
}

TEST_F(EmptyTest, AnItemWhoseRecordHoldsNothingValidGoesWithIt) {
  // Left by an older version after a power cut (a record of 0 bytes), or by another tool: a
  // record that says nothing is no record, and empty clears it with its item.
  ASSERT_TRUE(make_folders(home_trash() + "/files"));
  ASSERT_TRUE(make_folders(home_trash() + "/info"));
  const std::pair<const char*, std::string> kRecords[] = {
      {"empty", ""}, {"zeros", std::string(70, '\0')}, {"garbled", "Path=\n[Trash\x01"}};
  for (const auto& [name, content] : kRecords) {
    ASSERT_TRUE(write_file(home_trash() + "/files/" + name, name));
    ASSERT_TRUE(write_file(home_trash() + "/info/" + name + ".trashinfo", content));
  }
  EXPECT_EQ(empty().out, "ok 0\n");
  expect_empty_trash();
}

TEST_F(EmptyTest, AHalfTrashIsEmptiedToo) {
  // files/ without info/ (or the reverse), as some other program left it: what there is goes.
  ASSERT_TRUE(make_folders(home_trash() + "/files/folder/inner"));
  ASSERT_TRUE(write_file(home_trash() + "/files/folder/inner/x", "x"));
  ASSERT_TRUE(write_file(home_trash() + "/files/plain", "p"));
  EXPECT_EQ(empty().out, "ok 0\n");
  EXPECT_TRUE(entries(home_trash()).empty());
  ASSERT_EQ(::rmdir((home_trash() + "/files").c_str()), 0);
  record("old");
  age_records(home_trash());
  EXPECT_EQ(empty().out, "ok 0\n");
  EXPECT_TRUE(record_names(home_trash()).empty());
}

TEST_F(EmptyTest, NoTrashAtAllIsAlreadyEmpty) {
  const ProcessResult r = empty();
  EXPECT_EQ(r.out, kAlreadyEmptyLine);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(exists(home_trash()));
}

TEST_F(EmptyTest, TrashFolderThatIsALinkOthersCouldAimIsNeverEmptiedThrough) {
  // A home trash moved elsewhere and linked to is emptied where it leads (as other tools do),
  // but only when no one else may write in where it leads: this one is reported instead.
  ASSERT_TRUE(make_folders(path("precious/files")));
  ASSERT_TRUE(make_folders(path("precious/info")));
  ASSERT_TRUE(write_file(path("precious/files/keep"), "keep"));
  ASSERT_EQ(::chmod(path("precious").c_str(), 0777), 0);
  ASSERT_TRUE(make_folders(data_home()));
  ASSERT_EQ(::symlink(path("precious").c_str(), home_trash().c_str()), 0);
  EXPECT_EQ(empty().out, kEmptyAccessDeniedLine);
  EXPECT_EQ(read_file(path("precious/files/keep")), "keep");
}

class EmptyMountTest : public MountedTrashTest {};

TEST_F(EmptyMountTest, NeverLeavesTheTrashsFileSystemAndKeepsThatRecord) {
  // Something mounted inside the trash is not the trash's to delete: the entry and its record
  // stay, the rest is emptied, and the failure is reported.
  ASSERT_TRUE(write_file(path("a"), "a"));
  ASSERT_TRUE(make_folders(path("b")));
  ASSERT_EQ(trash({path("a"), path("b")}).out, "ok 0\n");
  const std::string outside = mount_tmpfs("outside");
  ASSERT_TRUE(write_file(outside + "/precious", "p"));
  ASSERT_TRUE(bind_mount(outside, home_trash() + "/files/b"));
  const ProcessResult r = empty();
  EXPECT_EQ(r.out, kEmptyNotSameDeviceLine);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(outside + "/precious"), "p");
  EXPECT_FALSE(exists(home_trash() + "/files/a"));
  EXPECT_EQ(record_names(home_trash()), std::vector<std::string>{"b.trashinfo"});
}

}  // namespace
