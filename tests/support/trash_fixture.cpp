/*
 * Carries out the trash test fixtures. Each test gets a throwaway home and work folder under
 * root_, runs dustpan or a peer trash tool as a child process with that home, and reads the trash
 * back through the folder listing and record parsing here. TrashTest::SetUp first refuses to run
 * when a per-mount trash of this user lies outside root_, since emptying would reach it.
 * MountedTrashTest adds a private mount namespace; each mount it makes is recorded in mounted_ and
 * detached at teardown, the last first. InProcessTrashTest builds on that with a file system at
 * fs_ and points HOME and XDG_DATA_HOME into it, restoring both afterwards.
 */
#include "support/trash_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "platform/posix/trash/mount_table.h"

namespace {

// Names in path without . and .., sorted so callers get a fixed order; a folder that cannot be
// opened gives an empty list.
std::vector<std::string> list_folder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether path is folder or below it (a path that merely starts with folder's text is not).
bool is_within(const std::string& path, const std::string& folder) {
  // The prefix checked is folder plus "/": with folder "/tmp/a", "/tmp/a/b" is within but
  // "/tmp/ab" is not.
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

// A switch is on when the variable is set to anything but empty text or "0".
bool required(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value && std::string(value) != "0";
}

}  // namespace

std::string private_mount_trash(const std::string& top) {
  return top + "/.Trash-" + std::to_string(::geteuid());
}

std::string shared_mount_trash(const std::string& top) {
  return top + "/.Trash/" + std::to_string(::geteuid());
}

// Turns each %XX into the byte with that hex value, so "a%20b" becomes "a b"; a % without two
// characters after it is copied as it stands.
std::string percent_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void age_records(const std::string& trash) {
  // Access and modification times both go an hour back; AT_SYMLINK_NOFOLLOW changes a record that
  // is a link itself, not what it points to.
  const timespec hour_ago{::time(nullptr) - 3600, 0};
  const timespec times[2] = {hour_ago, hour_ago};
  for (const std::string& name : list_folder(trash + "/info")) {
    ::utimensat(AT_FDCWD, (trash + "/info/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

bool is_valid_record(const std::string& record) {
  // The whole text must match: the header line, a Path= of letters, digits and ._~/%- only, and a
  // DeletionDate as YYYY-MM-DDThh:mm:ss with no zone, each line ending in a newline and nothing
  // after.
  static const std::regex kRecord(
      "\\[Trash Info\\]\nPath=[A-Za-z0-9._~/%-]+\n"
      "DeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n");
  return std::regex_match(record, kRecord);
}

std::string foreign_mount_trash(std::string_view mountinfo, const std::string& own_root) {
  for (const trash::Mount& mount : trash::parse_mount_table(mountinfo)) {
    // Mounts at or below own_root are the test's own and are passed over.
    if (is_within(mount.mount_point, own_root)) continue;
    // The root mount gives an empty top so the candidates read /.Trash-uid rather than
    // //.Trash-uid.
    const std::string top = mount.mount_point == "/" ? "" : mount.mount_point;
    // The private trash is tried before the shared one, and the first that exists is returned.
    for (const std::string& trash : {private_mount_trash(top), shared_mount_trash(top)}) {
      if (exists(trash)) return trash;
    }
  }
  return "";
}

void TrashTest::SetUp() {
  // Checked before anything is made, since a test that empties would empty that trash too.
  const std::string foreign = foreign_mount_trash(read_file("/proc/self/mountinfo"), root_.path());
  if (!foreign.empty()) {
    GTEST_SKIP() << "a real trash exists at " << foreign
                 << "; emptying in this test would empty it too, so the test does not run";
  }
  ASSERT_EQ(::mkdir(home().c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(work().c_str(), 0700), 0);
}

ProcessResult TrashTest::trash(const std::vector<std::string>& paths) {
  std::string content;
  for (const auto& p : paths) content += p + "\n";
  return trash_list_file(content);
}

ProcessResult TrashTest::trash_list_file(const std::string& list_content) {
  // The list is kept in root_, outside home and work, and is rewritten on every call.
  const std::string list = root_ / "list.txt";
  EXPECT_TRUE(write_file(list, list_content));
  return run_dustpan({"trash", list}, home(), work());
}

ProcessResult TrashTest::empty() {
  return run_dustpan({"empty"}, home(), work());
}

std::map<std::string, TrashEntry> TrashTest::entries(const std::string& trash) const {
  std::map<std::string, TrashEntry> found;
  for (const std::string& name : list_folder(trash + "/files")) {
    TrashEntry entry;
    entry.record = read_file(trash + "/info/" + name + ".trashinfo");
    // Path= is searched after a newline so only a line's start matches; a record without it leaves
    // path empty. For "\nPath=/a%20b\n" found at 10, the value starts at 16 and decodes to "/a b".
    const std::size_t at = entry.record.find("\nPath=");
    if (at != std::string::npos) {
      const std::size_t end = entry.record.find('\n', at + 1);
      entry.path = percent_decode(entry.record.substr(at + 6, end - at - 6));
    }
    found[name] = entry;
  }
  return found;
}

std::vector<std::string> TrashTest::record_names(const std::string& trash) const {
  return list_folder(trash + "/info");
}

bool TrashTest::peers_available(const std::vector<std::string>& programs) {
  for (const std::string& program : programs) {
    if (have_program(program)) continue;
    if (required("DUSTPAN_REQUIRE_PEERS")) {
      ADD_FAILURE() << program << " is required but not installed";
    } else {
      // GTEST_SKIP returns from the function it is in, and this one returns bool, so the skip runs
      // inside a lambda returning void.
      [&] { GTEST_SKIP() << program << " is not installed"; }();
    }
    // Stops at the first missing program, so only that one is reported.
    return false;
  }
  return true;
}

ProcessResult TrashTest::peer(const std::vector<std::string>& argv, const std::string& input) {
  // Peers run in work() with the environment built for the throwaway home, as dustpan does.
  return run_process(argv, test_environment(home()), work(), input);
}

std::vector<std::string> TrashTest::trash_list() {
  const ProcessResult listed = peer({"trash-list"});
  std::vector<std::string> paths;
  std::size_t start = 0;
  // Lines read "YYYY-MM-DD hh:mm:ss PATH".
  while (start < listed.out.size()) {
    std::size_t end = listed.out.find('\n', start);
    if (end == std::string::npos) end = listed.out.size();
    const std::string line = listed.out.substr(start, end - start);
    // The date, the time and the two spaces take 10 + 1 + 8 + 1 = 20 characters, so the path
    // starts at 20; lines of 20 characters or fewer are skipped.
    if (line.size() > 20) paths.push_back(line.substr(20));
    start = end + 1;
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

void MountedTrashTest::SetUp() {
  TrashTest::SetUp();
  // The foreign trash guard may already have skipped the test, and then nothing is to be mounted.
  if (IsSkipped() || HasFatalFailure()) return;
  // A new mount namespace keeps this test's mounts to itself, and making / recursively private
  // stops them from propagating back to the namespace it was copied from.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    // FAIL returns from SetUp, so the skip below is reached only when mounts are not required.
    if (required("DUSTPAN_REQUIRE_MOUNTS")) {
      FAIL() << "mounting is required but not permitted here";
    }
    GTEST_SKIP() << "mounting file systems is not permitted here (needs root)";
  }
}

void MountedTrashTest::TearDown() {
  // Last first, since a later mount may sit on a folder of an earlier one; MNT_DETACH detaches a
  // mount even while it is still busy.
  for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
}

std::string MountedTrashTest::mount_tmpfs(const std::string& name, const std::string& options) {
  const std::string target = root_ / name;
  EXPECT_TRUE(mount_tmpfs_at(target, options));
  return target;
}

::testing::AssertionResult MountedTrashTest::mount_at(const std::string& source,
                                                      const std::string& target, const char* type,
                                                      unsigned long flags,
                                                      const std::string& data) {
  if (!make_folders(target)) {
    return ::testing::AssertionFailure() << "cannot make " << target;
  }
  if (::mount(source.c_str(), target.c_str(), type, flags, data.c_str()) != 0) {
    return ::testing::AssertionFailure()
           << "cannot mount " << source << " at " << target << ": " << strerror(errno);
  }
  // Recorded only after mount succeeds, so TearDown detaches only what this call mounted.
  mounted_.push_back(target);
  return ::testing::AssertionSuccess();
}

namespace {

struct ImageRecipe {
  const char* name;
  long long megabytes;            // sparse: only what the file system writes takes room
  std::vector<std::string> make;  // the command making the file system; the image comes last
  const char* driver;             // the program mounting it
};

ImageRecipe recipe_of(ImageKind kind) {
  switch (kind) {
    case ImageKind::kExt4:
      return {"ext4", 32, {"mkfs.ext4", "-q", "-F"}, "mount"};
    case ImageKind::kXfs:
      return {"xfs", 320, {"mkfs.xfs", "-q", "-f"}, "mount"};
    case ImageKind::kBtrfs:
      return {"btrfs", 128, {"mkfs.btrfs", "-q", "-f"}, "mount"};
    case ImageKind::kNtfs:
      return {"ntfs", 32, {"mkntfs", "-q", "-F", "-f"}, "mount.ntfs-3g"};
    case ImageKind::kExfat:
      return {"exfat", 32, {"mkfs.exfat"}, "mount.exfat-fuse"};
  }
  return {};
}

// The command mounting image at target for owner. mount(8) sets up the loop device (freed again
// at unmount), so the FUSE drivers see a block device as they would a stick's.
std::vector<std::string> mount_command(ImageKind kind, const std::string& image,
                                       const std::string& target, uid_t owner) {
  const std::string ids = "loop,uid=" + std::to_string(owner) + ",gid=" + std::to_string(owner);
  switch (kind) {
    case ImageKind::kNtfs:
      return {"mount", "-t", "ntfs-3g", "-o", ids + ",windows_names", image, target};
    case ImageKind::kExfat:
      return {"mount", "-t", "exfat-fuse", "-o", ids + ",umask=000", image, target};
    default:
      return {"mount", "-o", "loop", image, target};
  }
}

// Whether the file system keeps owners on disk (the FUSE drivers give every file the mount's).
bool keeps_owners(ImageKind kind) {
  return kind != ImageKind::kNtfs && kind != ImageKind::kExfat;
}

}  // namespace

bool MountedTrashTest::mount_image(ImageKind kind, const std::string& target, uid_t owner) {
  const ImageRecipe recipe = recipe_of(kind);
  // Both the tool making the file system and the program mounting it must be installed.
  for (const std::string& tool : {recipe.make.front(), std::string(recipe.driver)}) {
    if (have_program(tool)) continue;
    if (required("DUSTPAN_REQUIRE_MOUNTS")) {
      ADD_FAILURE() << tool << " is required to make a " << recipe.name << " image";
    } else {
      [&] { GTEST_SKIP() << tool << " is not installed (" << recipe.name << " images)"; }();
    }
    return false;
  }
  const std::string image =
      root_ / (std::string(recipe.name) + "-" + std::to_string(mounted_.size()) + ".img");
  // The empty file is extended to megabytes << 20 bytes, e.g. 32 << 20 = 33554432 for ext4, with
  // no data written.
  if (!write_file(image, "") || ::truncate(image.c_str(), recipe.megabytes << 20) != 0) {
    ADD_FAILURE() << "cannot make " << image;
    return false;
  }
  std::vector<std::string> make = recipe.make;
  make.push_back(image);
  // A fixed PATH so the mkfs tools and mount helpers in the sbin folders are found.
  const std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  if (const ProcessResult made = run_process(make, env); made.status != 0) {
    ADD_FAILURE() << make.front() << " failed: " << made.out << made.err;
    return false;
  }
  if (!make_folders(target)) {
    ADD_FAILURE() << "cannot make " << target;
    return false;
  }
  const ProcessResult mounted = run_process(mount_command(kind, image, target, owner), env);
  if (mounted.status != 0) {
    ADD_FAILURE() << "cannot mount the " << recipe.name << " image at " << target << ": "
                  << mounted.out << mounted.err;
    return false;
  }
  // Recorded before the chown so that a chown failure still leaves the mount for TearDown to
  // detach.
  mounted_.push_back(target);
  // The FUSE mounts already show owner's uid and gid on every file, so only the others get their
  // top folder handed over.
  if (keeps_owners(kind) && ::chown(target.c_str(), owner, owner) != 0) {
    ADD_FAILURE() << "cannot give " << target << " to " << owner;
    return false;
  }
  return true;
}

::testing::AssertionResult MountedTrashTest::mount_tmpfs_at(const std::string& target,
                                                            const std::string& options) {
  // Extra options follow mode=0755, so "size=1m" gives "mode=0755,size=1m"; the source name labels
  // the mount in mountinfo.
  return mount_at("dustpan-test", target, "tmpfs", 0,
                  "mode=0755" + (options.empty() ? "" : "," + options));
}

::testing::AssertionResult MountedTrashTest::bind_mount(const std::string& from,
                                                        const std::string& to) {
  return mount_at(from, to, nullptr, MS_BIND, "");
}

::testing::AssertionResult MountedTrashTest::bind_mount_read_only(const std::string& from,
                                                                  const std::string& to) {
  if (auto bound = bind_mount(from, to); !bound) return bound;
  // A bind mount takes the flags of the mount it copies; only a remount makes it read-only.
  if (::mount(nullptr, to.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    return ::testing::AssertionFailure()
           << "cannot make the mount at " << to << " read-only: " << strerror(errno);
  }
  return ::testing::AssertionSuccess();
}

void InProcessTrashTest::SetUp() {
  MountedTrashTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  // A missing tool skips rather than fails; the assertion lets a skip through, and only a failure
  // without a skip ends SetUp fatally.
  if (home_on_disk_) {
    fs_ = root_ / "fs";
    ASSERT_TRUE(mount_image(ImageKind::kExt4, fs_) || IsSkipped());
    if (IsSkipped()) return;
  } else {
    fs_ = mount_tmpfs("fs");
  }
  // Both variables are saved before they change, an unset one as empty text, so TearDown can set
  // them back.
  for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
    const char* value = std::getenv(name);
    saved_environment_.emplace_back(name, value ? value : "");
  }
  ::setenv("HOME", (fs_ + "/home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", data_home_in_fs().c_str(), 1);
}

void InProcessTrashTest::TearDown() {
  // The environment is restored before the mounts are detached.
  for (const auto& [name, value] : saved_environment_) ::setenv(name.c_str(), value.c_str(), 1);
  MountedTrashTest::TearDown();
}
