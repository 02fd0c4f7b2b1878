/*
 * Settles each batch's records on the submitting thread, then hands it to a mover thread through
 * waiting_, which holds at most one batch, so one batch's renames overlap the next batch's record
 * writing. Moved batches gather in moved_ for take_moved, and unfinished_ counts those handed over
 * but not yet moved; before start_mover succeeds, submit moves inline.
 */
#include "platform/posix/trash/move_pipeline.h"

#include <utility>

namespace trash {

MovePipeline::~MovePipeline() {
  if (!mover_started_) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  pthread_join(mover_, nullptr);
}

void MovePipeline::start_mover() {
  if (mover_started_) return;
  mover_started_ = pthread_create(&mover_, nullptr, mover_main, this) == 0;
}

void* MovePipeline::mover_main(void* pipeline) {
  static_cast<MovePipeline*>(pipeline)->mover_loop();
  return nullptr;
}

void MovePipeline::mover_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
    // Only when stopping with nothing left waiting, so the destructor's join returns after every
    // handed-over batch is moved.
    if (waiting_.empty()) return;
    std::unique_ptr<Batch> batch = std::move(waiting_.front());
    waiting_.pop_front();
    changed_.notify_all();  // room for the next batch
    lock.unlock();
    move_items(batch.get());
    lock.lock();
    moved_.push_back(std::move(batch));
    --unfinished_;
    changed_.notify_all();
  }
}

void MovePipeline::submit(std::unique_ptr<Batch> batch) {
  settle_records(batch.get());
  if (!mover_started_) {
    move_items(batch.get());
    moved_.push_back(std::move(batch));
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.empty(); });
  waiting_.push_back(std::move(batch));
  ++unfinished_;
  lock.unlock();
  changed_.notify_all();
}

std::vector<std::unique_ptr<Batch>> MovePipeline::take_moved(bool wait) {
  std::unique_lock lock(mutex_);
  if (wait) changed_.wait(lock, [&] { return unfinished_ == 0; });
  return std::exchange(moved_, {});
}

}  // namespace trash
