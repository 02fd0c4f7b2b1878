// The first failure of several steps that each go on after one fails: the one to report, since
// later failures are often its consequences. A failure is any nonzero code (an errno value, or
// one of the shell's codes); 0 is none and never replaces anything.
//
// Steps noted out of order (the items of a list, whose outcomes come as their moves finish) say
// where they stand, and the failure at the earliest place is the first.
#pragma once

#include <cstddef>
#include <limits>

namespace trash {

class FirstFailure {
 public:
  // A step taken after every one noted so far.
  void note(int code) {
    if (first_ == 0) first_ = code;
  }
  // The step at place, in any order: it is the first when no failure before it was noted.
  void note_at(std::size_t place, int code) {
    if (code != 0 && (first_ == 0 || place < place_)) {
      first_ = code;
      place_ = place;
    }
  }
  int first() const { return first_; }

 private:
  int first_ = 0;
  std::size_t place_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace trash
