#include "platform/posix/trash/watched_jobs.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/posix/trash/shared_state.h"
#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

using Clock = std::chrono::steady_clock;

// How often the watcher looks at a thread's answers, at most.
constexpr std::chrono::milliseconds kLookEvery{100};

// One thread's run of jobs, shared by the thread and its watcher: whichever lets go last frees it,
// so the watcher may give up on the thread and go.
struct Run {
  Run(const std::function<void(std::size_t)>& run_job, std::size_t first, std::size_t end)
      : job(run_job), count(end), next(first) {}

  const std::function<void(std::size_t)> job;
  const std::size_t count;
  std::atomic<std::uint64_t> answers{0};  // calls of the thread that were answered
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t next;       // the job running, or the one to run next
  bool done = false;      // the thread ran its last job
  bool given_up = false;  // on the job at next: the thread runs no other
};

void* run_jobs(void* handed) {
  const std::unique_ptr<SharedState<Run>> shared(static_cast<SharedState<Run>*>(handed));
  Run& run = **shared;
  count_answers(&run.answers);
  std::unique_lock lock(run.mutex);
  while (!run.given_up && run.next < run.count) {
    const std::size_t index = run.next;
    lock.unlock();
    run.job(index);
    lock.lock();
    if (!run.given_up) ++run.next;
  }
  count_answers(nullptr);
  run.done = true;
  run.finished.notify_one();
  return nullptr;
}

// Waits for the thread's jobs. Answers run.count once it ran them all, or the index of the job
// given up on after silence without an answer.
std::size_t watch(Run& run, std::chrono::milliseconds silence) {
  const std::chrono::milliseconds look_every = std::min(silence / 5, kLookEvery);
  std::unique_lock lock(run.mutex);
  std::uint64_t answers = run.answers.load(std::memory_order_relaxed);
  std::size_t job = run.next;
  Clock::time_point heard = Clock::now();
  while (!run.done) {
    run.finished.wait_for(lock, look_every);
    if (run.done) break;
    const Clock::time_point now = Clock::now();
    const std::uint64_t answered = run.answers.load(std::memory_order_relaxed);
    if (answered != answers || run.next != job) {
      answers = answered;
      job = run.next;
      heard = now;
    } else if (now - heard >= silence) {
      run.given_up = true;
      return run.next;
    }
  }
  return run.count;
}

}  // namespace

std::vector<bool> run_watched(std::size_t count, const std::function<void(std::size_t)>& job,
                              std::chrono::milliseconds silence) {
  std::vector<bool> given_up(count, false);
  for (std::size_t first = 0; first < count;) {
    const auto run = SharedState<Run>::make(job, first, count);
    auto handed = std::make_unique<SharedState<Run>>(run);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run_jobs, handed.get()) != 0) {
      for (std::size_t index = first; index < count; ++index) job(index);
      break;
    }
    handed.release();  // the thread's now
    const std::size_t stuck = watch(*run, silence);
    if (stuck == count) {
      pthread_join(thread, nullptr);
      break;
    }
    // The thread keeps its share of the run, and frees it if it ever ends.
    pthread_detach(thread);
    given_up[stuck] = true;
    first = stuck + 1;
  }
  return given_up;
}

}  // namespace trash
