// A file system that stops answering cannot keep "empty" from answering. A FUSE server stopped
// with SIGSTOP (bindfs) stands for a hung sshfs or a hard NFS mount whose server is gone: every
// call below its mount waits for ever. dustpan prints its line and exits all the same, reports
// that mount as not answering, and empties every other trash, the disk mounted after it too.
// And a server that takes a request and never answers it, as sshfs does when its network goes
// mid-call, leaves a wait that not even the end of a process ends: dustpan exits all the same.
#include <fcntl.h>
#include <linux/fuse.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "support/trash_fixture.h"

namespace {

using namespace std::chrono_literals;

// HRESULT_FROM_WIN32(ERROR_TIMEOUT): a file system did not answer.
constexpr char kNoAnswer[] = "error -2147023436\n";

// A FUSE file system whose server answers the kernel's greeting and then takes every request
// without ever answering it. A call waiting on such a request cannot even be killed: only the
// server's answer, or the connection's end, ends it.
class SilentFuseServer {
 public:
  SilentFuseServer() = default;
  SilentFuseServer(const SilentFuseServer&) = delete;
  SilentFuseServer& operator=(const SilentFuseServer&) = delete;
  // Ends the connection, and so every wait on it, and unmounts.
  ~SilentFuseServer() {
    if (!target_.empty()) {
      ::umount2(target_.c_str(), MNT_FORCE);  // a FUSE mount forced ends its connection
      ::umount2(target_.c_str(), MNT_DETACH);
    }
    if (reader_.joinable()) reader_.join();
    if (device_ >= 0) ::close(device_);
  }

  ::testing::AssertionResult mount(const std::string& target) {
    device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device_ < 0) return ::testing::AssertionFailure() << "no /dev/fuse: " << strerror(errno);
    const std::string options =
        "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("silent", target.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      return ::testing::AssertionFailure() << "cannot mount FUSE: " << strerror(errno);
    }
    target_ = target;
    reader_ = std::thread([device = device_] { take_requests(device); });
    return ::testing::AssertionSuccess();
  }

 private:
  static void take_requests(int device) {
    const auto buffer = std::make_unique<char[]>(kBufferSize);
    for (;;) {
      const ssize_t size = ::read(device, buffer.get(), kBufferSize);
      if (size < 0 && errno == EINTR) continue;
      if (size < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // the connection ended
      fuse_in_header request;
      std::memcpy(&request, buffer.get(), sizeof request);
      if (request.opcode == FUSE_INIT) greet(device, request.unique);
    }
  }

  static void greet(int device, std::uint64_t unique) {
    struct {
      fuse_out_header header;
      fuse_init_out init;
    } answer{};
    answer.header.len = sizeof answer;
    answer.header.unique = unique;
    answer.init.major = FUSE_KERNEL_VERSION;
    answer.init.minor = FUSE_KERNEL_MINOR_VERSION;
    answer.init.max_write = 4096;
    answer.init.max_background = 16;
    answer.init.congestion_threshold = 12;
    answer.init.time_gran = 1;
    (void)!::write(device, &answer, sizeof answer);
  }

  static constexpr std::size_t kBufferSize = 1 << 20;  // what the kernel asks a reader to offer
  int device_ = -1;
  std::string target_;
  std::thread reader_;
};

class DeadMountTest : public MountedTrashTest {
 protected:
  void SetUp() override {
    MountedTrashTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!have_program("bindfs")) {
      const char* required = std::getenv("DUSTPAN_REQUIRE_MOUNTS");
      if (required != nullptr && *required != '\0' && std::string(required) != "0") {
        FAIL() << "bindfs is required to serve a FUSE file system";
      }
      GTEST_SKIP() << "bindfs is not installed (a FUSE file system that stops answering)";
    }
    ASSERT_TRUE(make_folders(src_));
    ASSERT_TRUE(make_folders(net_));
  }

  void TearDown() override {
    if (server_ > 0) {
      ::kill(server_, SIGCONT);
      ::kill(server_, SIGKILL);
      ::waitpid(server_, nullptr, 0);
    }
    ::umount2(net_.c_str(), MNT_DETACH);
    if (unended_ > 0) ::waitpid(unended_, nullptr, 0);
    MountedTrashTest::TearDown();
  }

  // Puts count items with their records in the trash that net will show, straight into src: no
  // look at net may have been answered before the server stops.
  void fill_net_trash(int count) {
    const std::string trash = private_mount_trash(src_);
    ASSERT_TRUE(make_folders(trash + "/files"));
    ASSERT_TRUE(make_folders(trash + "/info"));
    ASSERT_EQ(::chmod(trash.c_str(), 0700), 0);
    for (int i = 0; i < count; ++i) {
      const std::string name = "item" + std::to_string(i);
      ASSERT_TRUE(write_file(trash + "/files/" + name, name));
      ASSERT_TRUE(
          write_file(trash + "/info/" + name + ".trashinfo",
                     "[Trash Info]\nPath=" + name + "\nDeletionDate=2026-01-01T00:00:00\n"));
    }
  }

  // Serves src at net from a FUSE server of its own, bindfs in the foreground.
  void serve_net() {
    struct stat before;
    ASSERT_EQ(::stat(net_.c_str(), &before), 0);
    server_ = start_process({"bindfs", "-f", src_, net_}, test_environment(home()), work());
    ASSERT_GT(server_, 0);
    for (auto waited = 0ms; waited < 10s; waited += 10ms) {
      struct stat now;
      if (::stat(net_.c_str(), &now) == 0 && now.st_dev != before.st_dev) return;
      std::this_thread::sleep_for(10ms);
    }
    FAIL() << "bindfs did not mount " << net_;
  }

  // A disk mounted after net, holding a trash of the user's with one item, and the home trash
  // with one: both must be emptied whatever net does.
  void fill_other_trashes() {
    ASSERT_TRUE(mount_image(ImageKind::kExt4, disk_));
    ASSERT_TRUE(write_file(disk_ + "/a", "a"));
    ASSERT_TRUE(write_file(path("h"), "h"));
    ASSERT_EQ(trash({disk_ + "/a", path("h")}).out, "ok 0\n");
  }

  void expect_other_trashes_emptied() {
    EXPECT_TRUE(entries(private_mount_trash(disk_)).empty());
    EXPECT_TRUE(record_names(private_mount_trash(disk_)).empty());
    EXPECT_TRUE(entries(home_trash()).empty());
  }

  // Starts "dustpan empty", its line going to a file.
  pid_t start_empty() {
    return start_process({"sh", "-c", "exec \"$0\" empty >\"$1\"", DUSTPAN_BINARY, line_file()},
                         test_environment(home()), work());
  }

  // Waits for dustpan to end, a minute at most (without a bound on its waits it would wait for
  // ever, as the server does); says how long the run took. The line it printed, or "".
  std::string finish(pid_t dustpan, std::chrono::steady_clock::time_point started) {
    for (auto waited = 0ms; waited < 60s; waited += 10ms) {
      int status = 0;
      if (::waitpid(dustpan, &status, WNOHANG) == dustpan) {
        const auto took = std::chrono::steady_clock::now() - started;
        std::cout << "empty took " << std::chrono::duration<double>(took).count() << " s\n";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return read_file(line_file());
      }
      std::this_thread::sleep_for(10ms);
    }
    // Killed, it may still not end while a request of its is taken and unanswered: it is reaped
    // once the servers are gone.
    ::kill(dustpan, SIGKILL);
    unended_ = dustpan;
    ADD_FAILURE() << "empty had not ended after a minute";
    return read_file(line_file());
  }

  std::string line_file() const { return root_ / "line"; }
  std::size_t left_in_net_trash() const {
    const std::string files = private_mount_trash(src_) + "/files";
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(files),
                                                  std::filesystem::directory_iterator()));
  }

  const std::string src_ = root_ / "src";
  const std::string net_ = root_ / "net";
  const std::string disk_ = root_ / "disk";
  pid_t server_ = -1;
  pid_t unended_ = -1;  // a dustpan that had not ended in time
};

TEST_F(DeadMountTest, AMountThatDoesNotAnswerIsPassedOverAndTheOtherTrashesEmptied) {
  fill_net_trash(1);
  serve_net();
  fill_other_trashes();
  if (HasFatalFailure()) return;
  ASSERT_EQ(::kill(server_, SIGSTOP), 0);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(finish(start_empty(), started), kNoAnswer);
  expect_other_trashes_emptied();
  // Nothing was touched there: the trash behind the mount still holds its item and record.
  EXPECT_EQ(entries(private_mount_trash(src_)).at("item0").path, "item0");
}

TEST_F(DeadMountTest, AServerThatTakesARequestAndNeverAnswersCannotKeepEmptyFromEnding) {
  SilentFuseServer silent;
  ASSERT_TRUE(silent.mount(net_));
  fill_other_trashes();
  if (HasFatalFailure()) return;

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(finish(start_empty(), started), kNoAnswer);
  expect_other_trashes_emptied();
}

TEST_F(DeadMountTest, AMountThatStopsAnsweringMidwayIsGivenUpOnAndTheOtherTrashesEmptied) {
  constexpr int kItems = 5000;
  fill_net_trash(kItems);
  serve_net();
  fill_other_trashes();
  if (HasFatalFailure()) return;

  // The server stops once dustpan has begun to empty the trash it serves.
  const auto started = std::chrono::steady_clock::now();
  const pid_t dustpan = start_empty();
  siginfo_t ended{};
  while (left_in_net_trash() > kItems - 50 &&
         ::waitid(P_PID, static_cast<id_t>(dustpan), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid == 0) {
  }
  ASSERT_EQ(::kill(server_, SIGSTOP), 0);
  EXPECT_EQ(finish(dustpan, started), kNoAnswer);
  expect_other_trashes_emptied();
  // What was left there is still recorded: every item that stayed has its record.
  const auto left = entries(private_mount_trash(src_));
  EXPECT_GT(left.size(), 0u);
  EXPECT_LT(left.size(), static_cast<std::size_t>(kItems));
  for (const auto& [name, entry] : left) EXPECT_EQ(entry.path, name);
}

}  // namespace
