// The first failure of several steps that each go on after one fails: the one to report, since
// later failures are often its consequences. A failure is any nonzero code (an errno value, or
// one of the shell's codes); 0 is none and never replaces anything.
#pragma once

namespace trash {

class FirstFailure {
 public:
  void note(int code) {
    if (first_ == 0) first_ = code;
  }
  int first() const { return first_; }

 private:
  int first_ = 0;
};

}  // namespace trash
