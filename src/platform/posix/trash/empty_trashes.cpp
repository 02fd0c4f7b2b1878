// Emptying every trash of this user: the home trash and the per-mount trash of every mounted
// file system, each once, each item with its record. Removing a tree is tree_remover's job,
// sweeping records without items orphan_records'.
//
// A file system that stops answering (a hung FUSE server, a hard NFS mount whose server is gone)
// would block the run for ever at its first call there, after the home trash was emptied, and the
// caller would hear nothing of the work done. So every call that reaches a file system is made off
// this thread and watched (watched_jobs.h): first every mount's top is looked at, before anything
// is emptied, so that a mount that does not answer costs one bounded wait and is passed over;
// then each place is emptied in turn, and one that stops answering midway is given up on while
// the others are still emptied. Either is reported as ETIMEDOUT. A thread given up on may wait
// in a way nothing ends, so all this happens in a child process that nobody waits for then
// (child_process.h).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/trash/child_process.h"
#include "platform/posix/trash/directory_reader.h"
#include "platform/posix/trash/first_failure.h"
#include "platform/posix/trash/mount_table.h"
#include "platform/posix/trash/orphan_records.h"
#include "platform/posix/trash/record_lock.h"
#include "platform/posix/trash/shared_state.h"
#include "platform/posix/trash/system_calls.h"
#include "platform/posix/trash/trash.h"
#include "platform/posix/trash/trash_location.h"
#include "platform/posix/trash/trash_record.h"
#include "platform/posix/trash/tree_remover.h"
#include "platform/posix/trash/user_dirs.h"
#include "platform/posix/trash/watched_jobs.h"

namespace trash {
namespace {

class Emptier {
 public:
  void empty(const TrashDir& trash);
  bool removed_any() const { return removed_ > 0; }
  int first_errno() const { return failures_.first(); }

 private:
  void remove_items(const TrashDir& trash, const MountPlace& bounds);

  TreeRemover remover_;
  std::size_t removed_ = 0;
  FirstFailure failures_;
};

void Emptier::empty(const TrashDir& trash) {
  for (const OwnedFd* folder : {&trash.files, &trash.info}) {
    struct statx sx;
    if (folder->is_open() && statx_at(folder->get(), "", AT_EMPTY_PATH, kFolderFacts, &sx) == 0) {
      make_accessible(folder->get(), sx);
    }
  }
  // The shared lock keeps other runs from taking records for orphans while this one works.
  if (trash.info.is_open()) {
    if (const int errno_value = hold_records(trash.info.get()); errno_value != 0) {
      failures_.note(errno_value);
      return;
    }
  }
  if (trash.files.is_open()) remove_items(trash, trash.mount);
  if (trash.info.is_open()) failures_.note(remove_orphan_records(trash, &remover_, &removed_));
  // A folder by that name is junk too, and goes as any tree in the trash.
  const int errno_value = remover_.remove(trash.root.get(), "directorysizes", DT_REG, trash.mount);
  if (errno_value == 0) ++removed_;
  if (errno_value != ENOENT) failures_.note(errno_value);
}

// Each item first, then its record: a record is removed only once its item is gone, only by the
// run that removed the item, and only when it was there before the item went. An item that
// someone else removed meanwhile leaves its record to them, and an item that had no record
// leaves none to remove: by now that name may hold the record of a new item on its way in.
void Emptier::remove_items(const TrashDir& trash, const MountPlace& bounds) {
  DirectoryReader reader(trash.files.get());
  const char* name;
  unsigned char type;
  while (reader.next(&name, &type)) {
    const std::string record = record_name(name);
    struct stat st;
    const bool recorded = trash.info.is_open() &&
                          stat_at(trash.info.get(), record.c_str(), AT_SYMLINK_NOFOLLOW, &st) == 0;
    const int removed = remover_.remove(trash.files.get(), name, type, bounds);
    if (removed != ENOENT) failures_.note(removed);
    if (removed != 0) continue;
    ++removed_;
    if (recorded) {
      const int errno_value = remover_.remove(trash.info.get(), record.c_str(), DT_REG, bounds);
      if (errno_value != ENOENT) failures_.note(errno_value);
    }
  }
  failures_.note(reader.error());
}

// What a look at a mount's top found: the trash folders of the user's there, by identity, and
// whether something there could not be looked at (it may hold a trash all the same).
struct TopLook {
  std::vector<FileId> trashes;
  bool unsure = false;
};

// Looks for $top/.Trash/$uid and $top/.Trash-$uid without opening anything: only their names
// are looked up, so this is where a file system that does not answer is met first.
void look_at_top(const std::string& top, TopLook* found) {
  const std::string uid = std::to_string(effective_uid());
  const std::string base = top == "/" ? "" : top;
  for (const std::string& trash : {base + "/.Trash/" + uid, base + "/.Trash-" + uid}) {
    struct statx sx;
    const int errno_value = statx_at(AT_FDCWD, trash.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO, &sx);
    if (errno_value == 0) {
      found->trashes.push_back(file_id_of(sx));
    } else if (errno_value != ENOENT && errno_value != ENOTDIR) {
      found->unsure = true;
    }
  }
}

// Whether found holds a trash not in *seen, which then holds found's too: a file system mounted
// more than once shows the same trash at each mount, and is emptied through the first.
bool has_unseen_trash(const TopLook& found, std::vector<FileId>* seen) {
  bool unseen = found.unsure;
  for (const FileId& trash : found.trashes) {
    if (std::find(seen->begin(), seen->end(), trash) != seen->end()) continue;
    seen->push_back(trash);
    unseen = true;
  }
  return unseen;
}

// The tops of the mounts that may hold a trash of the user's not seen at another, each looked at
// off this thread. A mount that does not answer is noted in *failures and passed over.
std::vector<std::string> tops_to_empty(const std::vector<Mount>& mounts, FirstFailure* failures) {
  struct Looks {
    std::vector<std::string> tops;
    std::vector<TopLook> found;
  };
  const auto looks = SharedState<Looks>::make();
  for (const Mount& mount : mounts) {
    // Kernel file systems hold no trash, and an automount point would mount on a look.
    if (!is_pseudo_file_system(mount.fs_type)) looks->tops.push_back(mount.mount_point);
  }
  looks->found.resize(looks->tops.size());
  const std::vector<bool> given_up = run_watched(looks->tops.size(), [looks](std::size_t i) {
    look_at_top(looks->tops[i], &looks->found[i]);
  });
  std::vector<FileId> seen;
  std::vector<std::string> tops;
  for (std::size_t i = 0; i < looks->tops.size(); ++i) {
    if (given_up[i]) {
      failures->note(ETIMEDOUT);
    } else if (has_unseen_trash(looks->found[i], &seen)) {
      tops.push_back(looks->tops[i]);
    }
  }
  return tops;
}

// What emptying one place came to: the home trash, or the trashes at one mount's top.
struct Emptied {
  int open_errno = 0;  // a trash there that could not be opened
  int empty_errno = 0;
  bool removed_any = false;
};

// The places to empty and what emptying each came to, shared with the jobs that empty them: a
// job given up on keeps them for as long as it may still run.
struct Places {
  std::string data_home;
  std::vector<std::string> tops;  // place 0 is the home trash, place i the trashes at tops[i - 1]
  std::vector<Emptied> emptied;
};

// Each trash found there is closed before the next place is opened.
void empty_place(Places& places, std::size_t place) {
  Emptied& result = places.emptied[place];
  std::vector<std::unique_ptr<TrashDir>> found;
  if (place == 0) {
    auto home = std::make_unique<TrashDir>();
    result.open_errno = open_home_trash(places.data_home, Purpose::kEmptying, home.get());
    if (result.open_errno == 0 && home->is_open()) found.push_back(std::move(home));
  } else {
    result.open_errno = open_existing_mount_trashes(places.tops[place - 1], &found);
  }
  Emptier emptier;
  for (const auto& trash : found) emptier.empty(*trash);
  result.empty_errno = emptier.first_errno();
  result.removed_any = emptier.removed_any();
}

// Empties every trash, watched, in this process. *all_ended tells whether every job ended: false
// when one was given up on, and its thread is left waiting.
EmptyOutcome empty_watched(bool* all_ended) {
  const auto places = SharedState<Places>::make();
  places->data_home = data_home();
  FirstFailure open_failures;
  std::vector<Mount> mounts;
  const int table_errno = read_mount_table(&mounts);
  // A file system mounted more than once is emptied through the first of its mounts: one that
  // can change it, wherever the read-only ones come in the table.
  std::stable_partition(mounts.begin(), mounts.end(), [](const Mount& m) { return !m.read_only; });
  FirstFailure unanswered;
  places->tops = tops_to_empty(mounts, &unanswered);
  places->emptied.resize(1 + places->tops.size());
  const std::vector<bool> given_up = run_watched(
      places->emptied.size(), [places](std::size_t place) { empty_place(*places, place); });
  *all_ended = unanswered.first() == 0 &&
               std::find(given_up.begin(), given_up.end(), true) == given_up.end();

  // What could not be emptied weighs more than what could not be opened, and the home trash's
  // comes first; a place that stopped answering may have kept anything.
  FirstFailure emptying;
  bool removed_any = false;
  open_failures.note(given_up[0] ? 0 : places->emptied[0].open_errno);
  open_failures.note(table_errno);
  open_failures.note(unanswered.first());
  for (std::size_t place = 0; place < given_up.size(); ++place) {
    const Emptied& result = places->emptied[place];
    emptying.note(given_up[place] ? ETIMEDOUT : result.empty_errno);
    if (given_up[place]) continue;
    if (place > 0) open_failures.note(result.open_errno);
    removed_any = removed_any || result.removed_any;
  }
  FirstFailure failure;
  failure.note(emptying.first());
  failure.note(open_failures.first());
  return {failure.first(), removed_any};
}

}  // namespace

EmptyOutcome empty_every_trash() {
  EmptyOutcome outcome;
  const auto in_child = [](EmptyOutcome* report) {
    bool all_ended = true;
    *report = empty_watched(&all_ended);
    return all_ended;
  };
  switch (run_in_child<EmptyOutcome>(in_child, &outcome)) {
    case ChildRun::kReported:
      return outcome;
    case ChildRun::kDied:
      return {ECHILD, false};
    case ChildRun::kNotStarted:
      break;
  }
  bool all_ended = true;
  return empty_watched(&all_ended);
}

}  // namespace trash
