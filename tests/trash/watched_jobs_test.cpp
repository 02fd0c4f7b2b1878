// Jobs run off the calling thread and watched: one whose calls stop answering is given up on and
// the rest still run; one that keeps getting answers is never given up on, however long it runs.
#include "platform/posix/trash/watched_jobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/posix/trash/system_calls.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kSilence = 100ms;

// What the jobs share with the test; the job given up on keeps it until it ends.
struct Shared {
  int pipe_ends[2] = {-1, -1};
  std::atomic<bool> ran[3] = {false, false, false};
  std::atomic<bool> blocked_job_ended{false};
  ~Shared() {
    for (const int fd : pipe_ends) ::close(fd);
  }
};

TEST(WatchedJobsTest, GivesUpOnAJobWhoseCallsStopAnsweringAndRunsTheRest) {
  const auto shared = std::make_shared<Shared>();
  ASSERT_EQ(::pipe2(shared->pipe_ends, O_CLOEXEC), 0);
  // Should the job never be given up on, the test ends all the same, and fails.
  std::thread rescue([shared] {
    std::this_thread::sleep_for(10s);
    if (!shared->blocked_job_ended) (void)!::write(shared->pipe_ends[1], "x", 1);
  });
  const std::vector<bool> given_up = trash::run_watched(
      3,
      [shared](std::size_t job) {
        shared->ran[job] = true;
        if (job != 1) return;
        // Blocks until something is written: a call that gets no answer.
        char byte;
        std::size_t count = 0;
        trash::read_some(shared->pipe_ends[0], &byte, 1, &count);
        shared->blocked_job_ended = true;
      },
      kSilence);
  EXPECT_EQ(given_up, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(shared->ran[0]);
  EXPECT_TRUE(shared->ran[2]);
  EXPECT_FALSE(shared->blocked_job_ended);
  // The job given up on ends once its call is answered, on its own thread.
  ASSERT_EQ(::write(shared->pipe_ends[1], "x", 1), 1);
  for (int waited = 0; !shared->blocked_job_ended && waited < 1000; ++waited) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(shared->blocked_job_ended);
  rescue.detach();
}

TEST(WatchedJobsTest, AJobThatKeepsGettingAnswersIsNeverGivenUpOn) {
  const std::vector<bool> given_up = trash::run_watched(
      1,
      [](std::size_t) {
        const auto end = std::chrono::steady_clock::now() + 3 * kSilence;
        while (std::chrono::steady_clock::now() < end) {
          struct stat st;
          trash::stat_at(AT_FDCWD, "/", 0, &st);
          std::this_thread::sleep_for(kSilence / 10);
        }
      },
      kSilence);
  EXPECT_EQ(given_up, std::vector<bool>{false});
}

}  // namespace
