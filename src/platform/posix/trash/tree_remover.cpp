#include "platform/posix/trash/tree_remover.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/posix/trash/first_failure.h"
#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

// Unlinks an entry that is not a folder: 0, ENOENT when it is gone already, else the errno
// (EISDIR: it is a folder).
int unlink_entry(int dir, const char* name) {
  return unlink_at(dir, name, 0);
}

// Removes an entry that needs no walk: anything but a folder, and an empty folder. 0, ENOENT
// when it is gone already, ENOTEMPTY for a folder with something in it, else the errno that
// kept it.
int remove_simply(int dir, const char* name, unsigned char type) {
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (const int errno_value = stat_at(dir, name, AT_SYMLINK_NOFOLLOW, &st); errno_value != 0) {
      return errno_value;
    }
    type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
  }
  if (type != DT_DIR) {
    if (const int errno_value = unlink_entry(dir, name); errno_value != EISDIR) return errno_value;
  }
  switch (const int errno_value = unlink_at(dir, name, AT_REMOVEDIR)) {
    case EEXIST:
      return ENOTEMPTY;
    case EBUSY:  // a mount point: what is mounted there is not the trash's, whatever its device
      return EXDEV;
    case ENOTDIR:  // no longer a folder (swapped for a link or a file): the entry itself goes
      return unlink_entry(dir, name);
    default:
      return errno_value;
  }
}

// A folder the walk went down from.
struct Level {
  FileId id;
  off_t resume;    // where the entry it went into begins: reading on there meets it again
  bool descended;  // this pass over the folder went down at least once
  bool kept;       // something below it stays
};

// One walk: empties the top folder (the entry name of parent), then removes it.
class TreeWalk {
 public:
  TreeWalk(DirectoryReader* reader, const MountPlace& bounds, int parent, const char* name,
           const FileId& top)
      : reader_(reader), bounds_(bounds), parent_(parent), name_(name), top_(top) {}

  // Walks from the top folder, open as fd: 0, ENOENT or the errno, as TreeRemover::remove.
  int run(OwnedFd fd);

 private:
  int read_folder(bool* went_down);
  int enter(const char* child, bool* went_down);
  void go_down(OwnedFd child, const FileId& id);
  int climb_back();
  int stop(int errno_value);
  int remove_top();
  void keep(int errno_value);
  bool is_kept(const FileId& folder) const;

  DirectoryReader* reader_;
  const MountPlace& bounds_;
  int parent_;
  const char* name_;
  FileId top_;
  OwnedFd fd_;  // the folder the walk is in
  Level here_{top_, 0, false, false};
  std::vector<Level> above_;          // from the top folder down to the current one's parent
  std::vector<FileId> kept_folders_;  // folders below that keep something: not entered again
  FirstFailure failures_;
};

int TreeWalk::run(OwnedFd fd) {
  fd_ = std::move(fd);
  reader_->start(fd_.get());
  for (;;) {
    bool went_down = false;
    if (const int errno_value = read_folder(&went_down); errno_value != 0) {
      return stop(errno_value);
    }
    if (went_down) continue;
    if (reader_->error() != 0) keep(reader_->error());
    // A file system whose reading positions shift as entries go may have skipped some after
    // a climb: one more pass from the start finds them.
    if (here_.descended) {
      here_.descended = false;
      reader_->restart(fd_.get(), 0);
      continue;
    }
    if (above_.empty()) return remove_top();
    if (const int errno_value = climb_back(); errno_value != 0) return stop(errno_value);
  }
}

// Reads on in the folder the walk is in, removing what needs no walk, until it goes down into a
// folder that does (*went_down) or reaches the end. 0, or the errno that stops the walk.
int TreeWalk::read_folder(bool* went_down) {
  const char* child;
  unsigned char type;
  while (reader_->next(&child, &type)) {
    const int removed = remove_simply(fd_.get(), child, type);
    if (removed == 0 || removed == ENOENT) continue;
    if (removed != ENOTEMPTY) {
      keep(removed);
      continue;
    }
    if (const int errno_value = enter(child, went_down); errno_value != 0 || *went_down) {
      return errno_value;
    }
  }
  return 0;
}

// Goes down into the folder child (*went_down), unless it is to be kept or is gone: 0, or the
// errno that stops the walk.
int TreeWalk::enter(const char* child, bool* went_down) {
  OwnedFd child_fd;
  FileId child_id;
  if (int errno_value = open_for_walk(fd_.get(), child, bounds_, &child_fd, &child_id);
      errno_value != 0) {
    if (errno_value == ELOOP || errno_value == ENOTDIR) {  // swapped for a link or a file meanwhile
      errno_value = unlink_entry(fd_.get(), child);
    }
    if (errno_value != 0 && errno_value != ENOENT) keep(errno_value);
    return 0;
  }
  // Known by what it is, not by its name or the inode its entry gives (which some file
  // systems report differently): a kept folder moved elsewhere in the tree stays known.
  if (is_kept(child_id)) {
    keep(0);
    return 0;
  }
  if (const int errno_value = tree_left_the_trash(fd_.get(), parent_, name_, top_);
      errno_value != 0) {
    return errno_value;
  }
  go_down(std::move(child_fd), child_id);
  *went_down = true;
  return 0;
}

void TreeWalk::go_down(OwnedFd child, const FileId& id) {
  here_.resume = reader_->position();
  here_.descended = true;
  above_.push_back(here_);
  here_ = Level{id, 0, false, false};
  fd_ = std::move(child);
  reader_->start(fd_.get());
}

// Back up to the folder above, reading on where the walk left it: 0 or the errno that stops it.
int TreeWalk::climb_back() {
  if (const int errno_value = tree_left_the_trash(fd_.get(), parent_, name_, top_);
      errno_value != 0) {
    return errno_value;
  }
  OwnedFd up;
  if (const int errno_value = climb(fd_.get(), above_.back().id, bounds_, &up); errno_value != 0) {
    return errno_value;
  }
  fd_ = std::move(up);
  if (here_.kept) kept_folders_.push_back(here_.id);
  const bool kept_below = here_.kept;
  here_ = above_.back();
  above_.pop_back();
  here_.kept = here_.kept || kept_below;
  reader_->restart(fd_.get(), here_.resume);
  return 0;
}

// The walk stops where it is, closing the folder it is in.
int TreeWalk::stop(int errno_value) {
  fd_.close();
  if (errno_value == ENOENT && !here_.kept) return ENOENT;
  failures_.note(errno_value);
  return failures_.first();
}

// The walk is back at the top with everything below gone, or kept.
int TreeWalk::remove_top() {
  fd_.close();
  if (here_.kept) return failures_.first();
  return unlink_at(parent_, name_, AT_REMOVEDIR);
}

void TreeWalk::keep(int errno_value) {
  here_.kept = true;
  failures_.note(errno_value);
}

bool TreeWalk::is_kept(const FileId& folder) const {
  return std::find(kept_folders_.begin(), kept_folders_.end(), folder) != kept_folders_.end();
}

}  // namespace

int TreeRemover::remove(int parent, const char* name, unsigned char type,
                        const MountPlace& bounds) {
  const int removed = remove_simply(parent, name, type);
  if (removed != ENOTEMPTY) return removed;
  OwnedFd fd;
  FileId id;
  const int errno_value = open_for_walk(parent, name, bounds, &fd, &id);
  if (errno_value == 0) return TreeWalk(&reader_, bounds, parent, name, id).run(std::move(fd));
  if (errno_value == ELOOP || errno_value == ENOTDIR) {  // swapped meanwhile
    return unlink_entry(parent, name);
  }
  return errno_value;
}

}  // namespace trash
