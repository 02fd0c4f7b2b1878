// A throwaway user for trash tests: its own HOME and XDG_DATA_HOME inside a temporary folder,
// so no test ever touches the real user's trash. Helpers read the trash back the way another
// trash tool would.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

struct TrashEntry {
  std::string record;  // the whole .trashinfo text
  std::string path;    // its Path=, percent-decoded
};

class TrashTest : public ::testing::Test {
 public:
  std::string home() const { return root_ / "home"; }
  std::string data_home() const { return home() + "/.local/share"; }
  std::string home_trash() const { return data_home() + "/Trash"; }
  std::string work() const { return root_ / "work"; }
  std::string path(const std::string& name) const { return work() + "/" + name; }

 protected:
  void SetUp() override;

  // Writes the list (one path per line) and runs "dustpan trash" from work().
  ProcessResult trash(const std::vector<std::string>& paths);
  ProcessResult trash_list_file(const std::string& list_content);
  ProcessResult empty();

  // Entries of a trash by their name in files/ (an entry with no record has an empty record).
  std::map<std::string, TrashEntry> entries(const std::string& trash) const;
  // Record names in info/.
  std::vector<std::string> record_names(const std::string& trash) const;

  // Whether every peer trash tool named is installed. When one is missing the test is marked
  // skipped (or failed, when DUSTPAN_REQUIRE_PEERS is set, as CI does) and the caller must
  // return at once: a skip inside a helper does not end the test by itself.
  bool peers_available(const std::vector<std::string>& programs);
  // Runs a peer trash tool with the same throwaway home.
  ProcessResult peer(const std::vector<std::string>& argv, const std::string& input = "");
  // The original paths trash-list shows.
  std::vector<std::string> trash_list();

  TempDir root_;
};

// Runs each test in a private mount namespace so it can mount file systems of its own; skips
// when that is not permitted, unless DUSTPAN_REQUIRE_MOUNTS is set (CI sets it).
// File systems of real disks and sticks that a test can make in an image file.
enum class ImageKind {
  kExt4,
  kXfs,
  kBtrfs,
  kNtfs,   // ntfs-3g as desktops mount it (uid, gid, windows_names): every folder reads 0777
  kExfat,  // exfat-fuse with umask=000, as a stick shared between systems is often mounted
};

class MountedTrashTest : public TrashTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Mounts a fresh tmpfs at root_/name and returns its path.
  std::string mount_tmpfs(const std::string& name, const std::string& options = "");
  // Mounts a fresh tmpfs at target, which is made when missing.
  ::testing::AssertionResult mount_tmpfs_at(const std::string& target,
                                            const std::string& options = "");
  // Mounts the folder from at to as well (a bind mount; to is made when missing). Read-only makes
  // only this second mount read-only, not the file system.
  ::testing::AssertionResult bind_mount(const std::string& from, const std::string& to);
  ::testing::AssertionResult bind_mount_read_only(const std::string& from, const std::string& to);
  // A file system of kind made in an image file of the test's own and mounted at target (made
  // when missing), as a desktop mounts such a disk or stick for the user `owner`: the top folder
  // is theirs, and the FUSE drivers are given owner's uid and gid. Returns false when it
  // cannot: the test is then marked failed, or skipped when a tool is missing and
  // DUSTPAN_REQUIRE_MOUNTS is not set, and must return at once.
  bool mount_image(ImageKind kind, const std::string& target, uid_t owner = ::geteuid());
  // Any other mount(2) at target (made when missing), unmounted when the test ends.
  ::testing::AssertionResult mount_at(const std::string& source, const std::string& target,
                                      const char* type, unsigned long flags,
                                      const std::string& data);

 private:
  std::vector<std::string> mounted_;  // unmounted in TearDown, the last first
};

// For tests that run the trash code in this process: a file system of the test's own at fs_,
// with HOME (fs_/home) and XDG_DATA_HOME pointing into it while the test runs.
class InProcessTrashTest : public MountedTrashTest {
 protected:
  // fs_ is a tmpfs, unless the test needs a file system where a trash at its top could be made
  // (an ext4 image): one that checks that none is made at the top of the home's.
  explicit InProcessTrashTest(bool home_on_disk = false) : home_on_disk_(home_on_disk) {}
  void SetUp() override;
  void TearDown() override;
  std::string data_home_in_fs() const { return fs_ + "/home/.local/share"; }
  std::string trash_in_fs() const { return data_home_in_fs() + "/Trash"; }

  std::string fs_;

 private:
  bool home_on_disk_;
  std::vector<std::pair<std::string, std::string>> saved_environment_;
};

// This user's trashes at the top of a mounted file system: the private one, top/.Trash-$uid,
// and the user's folder in the shared one, top/.Trash/$uid.
std::string private_mount_trash(const std::string& top);
std::string shared_mount_trash(const std::string& top);

// The first per-mount trash of this user that "empty" would reach outside own_root, the folder
// a test keeps everything in: one on a file system mounted anywhere but inside own_root, as
// mountinfo (the text of /proc/self/mountinfo) lists them. Empty when there is none.
std::string foreign_mount_trash(std::string_view mountinfo, const std::string& own_root);

std::string percent_decode(const std::string& text);
// Makes every record in trash/info an hour old. Empty leaves a record without its item alone
// while it is young (another trash tool may be about to move the item in), so a test that wants
// such orphans gone ages them first, as a later empty would find them.
void age_records(const std::string& trash);
bool is_valid_record(const std::string& record);
