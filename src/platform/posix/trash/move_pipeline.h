// Moving batches on a second thread while the first writes the next batch's records. Measured on
// this project's 2-core machine, a record writer and a renamer, each in its own folders' locks,
// beat one thread doing both, and beat two threads that split the items; the renamer also keeps
// the disk busy while the writer waits for it. A short run stays on one thread, where starting
// another costs more than it saves, and where tests need each call in a known order.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/posix/trash/move_batch.h"

namespace trash {

class MovePipeline {
 public:
  MovePipeline() = default;
  // Waits for the mover to finish what it was given.
  ~MovePipeline();
  MovePipeline(const MovePipeline&) = delete;
  MovePipeline& operator=(const MovePipeline&) = delete;

  // From now on, batches are moved by a thread of their own; without one (none could be
  // started), here as before.
  void start_mover();

  // Puts the batch's records on the disk, here, and then has its items moved: by the mover,
  // once it has moved the batch before (so that at most one batch waits), or here.
  void submit(std::unique_ptr<Batch> batch);

  // The batches moved since the last call; with wait, every batch submitted, once moved.
  std::vector<std::unique_ptr<Batch>> take_moved(bool wait);

 private:
  static void* mover_main(void* pipeline);
  void mover_loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> waiting_;  // for the mover
  std::vector<std::unique_ptr<Batch>> moved_;
  std::size_t unfinished_ = 0;  // submitted, not yet moved
  bool mover_started_ = false;
  bool stopping_ = false;
  pthread_t mover_{};
};

}  // namespace trash
