// State shared by a caller and the threads it starts, any of which may outlive the others: it is
// freed by whichever lets go of it last. std::shared_ptr does the same, but its control block is
// a polymorphic class of the standard library's, and this library, built without RTTI, cannot
// share one with code built with it (the tests) under the sanitizers' vptr check.
#pragma once

#include <atomic>
#include <utility>

namespace trash {

template <typename T>
class SharedState {
 public:
  // A new T, made from args, held by this one holder.
  template <typename... Args>
  static SharedState make(Args&&... args) {
    return SharedState(new Block{1, T(std::forward<Args>(args)...)});
  }
  SharedState(const SharedState& other) noexcept : block_(other.block_) {
    block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  SharedState& operator=(const SharedState&) = delete;
  ~SharedState() {
    // The last holder sees everything the others did before they let go.
    if (block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
  }

  T& operator*() const { return block_->value; }
  T* operator->() const { return &block_->value; }

 private:
  struct Block {
    std::atomic<long> holders;
    T value;
  };
  explicit SharedState(Block* block) : block_(block) {}

  Block* block_;
};

}  // namespace trash
