// The FreeDesktop.org trash of the user running this process: the home trash
// ($XDG_DATA_HOME/Trash) and the trash at the top of each mounted file system
// ($topdir/.Trash/$uid or $topdir/.Trash-$uid), in the layout file managers and other trash
// tools share.
//
// Paths are native byte strings and failures are errno values; nothing here knows who asked.
// An item is either moved whole into a trash on its own file system, with a complete record,
// or left where it was. Nothing is ever copied, replaced or followed through a link.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace trash {

enum class ItemResult {
  kMoved,      // in a trash, with its record, both on the disk
  kFailed,     // left where it was; errno_value says why
  kNoTrash,    // left where it was: no trash on its file system can take it
  kUnsettled,  // in a trash, with its record, but the disk did not confirm the move (errno_value)
};

struct ItemOutcome {
  ItemResult result;
  int errno_value = 0;  // set for kFailed and kUnsettled
};

// Trashes the items of a list. One Trasher serves a whole run: the folders and trashes it opens
// are kept for the items that follow, and folders it made for a trash that received nothing are
// taken away again when it is destroyed.
//
// Items are moved in batches, each trash's own: the records of a batch are written and put on
// the disk, then its items are renamed into files/ and the renames put on the disk; a long run
// renames one batch on a second thread while it writes the next. So an item's outcome may come
// after later items were given; each outcome comes once, on the thread that calls trash and
// finish, with the place its item was given. An item in a trash is reported kMoved only once a
// power cut could no longer undo its move.
class Trasher {
 public:
  using Report = std::function<void(std::size_t place, ItemOutcome outcome)>;

  explicit Trasher(Report report);
  // Finishes the run if finish was not called.
  ~Trasher();
  Trasher(const Trasher&) = delete;
  Trasher& operator=(const Trasher&) = delete;

  // Takes the item at path, which the caller knows as place (its place in the list, say). Items
  // below a folder given earlier are taken after that folder has moved, as one at a time would.
  void trash(std::size_t place, const std::string& path);
  // Moves every item still waiting and puts every move on the disk; every outcome has been
  // reported when it returns.
  void finish();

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
