// A descriptor the trash code owns, closed through the call table when its owner lets go of it:
// no early return can leak one, and no caller closes by hand.
#pragma once

#include <utility>

namespace trash {

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { close(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

  // Closes now: 0, or the errno close reported, which only a file just written needs to hear.
  // The descriptor is released either way.
  int close();
  // Closes what it holds and takes fd instead.
  void reset(int fd = -1) {
    close();
    fd_ = fd;
  }
  // Hands the descriptor to the caller, who closes it from then on.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

}  // namespace trash
