// The FreeDesktop.org trash of the user running this process: the home trash
// ($XDG_DATA_HOME/Trash) and the trash at the top of each mounted file system
// ($topdir/.Trash/$uid or $topdir/.Trash-$uid), in the layout file managers and other trash
// tools share.
//
// Paths are native byte strings and failures are errno values; nothing here knows who asked.
// An item is either moved whole into a trash on its own file system, with a complete record,
// or left where it was. Nothing is ever copied, replaced or followed through a link.
#pragma once

#include <memory>
#include <string>

namespace trash {

enum class ItemResult {
  kMoved,    // in a trash, with its record
  kFailed,   // left where it was; errno_value says why
  kNoTrash,  // left where it was: no trash on its file system can take it
};

struct ItemOutcome {
  ItemResult result;
  int errno_value = 0;  // set for kFailed
};

// Trashes items one at a time. One Trasher serves a whole run: the folders and trashes it opens
// are kept for the items that follow, and folders it made for a trash that received nothing are
// taken away again when it is destroyed.
class Trasher {
 public:
  Trasher();
  ~Trasher();
  Trasher(const Trasher&) = delete;
  Trasher& operator=(const Trasher&) = delete;

  ItemOutcome trash(const std::string& path);

 private:
  struct Run;
  std::unique_ptr<Run> run_;
};

struct EmptyOutcome {
  int first_errno = 0;       // the first failure; 0 when nothing was kept from being removed
  bool removed_any = false;  // false when every trash was empty already
};

// Empties every trash of this user: each item and record of the home trash and of the trash of
// every mounted file system, each trash once however often its file system is mounted. Answers
// within a bounded time whatever a file system does: one that answers nothing for 5 seconds is
// given up on (ETIMEDOUT), and the others are still emptied.
EmptyOutcome empty_every_trash();

}  // namespace trash
