// Moving items into a FreeDesktop.org trash on their own file system, each with a .trashinfo
// record that any trash tool can read.
//
// What this never does: copy across file systems, delete anything, replace an entry already in
// the trash, or follow a symbolic link that is the item itself. An item is either moved whole
// with a complete record, or left where it was with no record of it.
//
// Per item, in the usual case: statx, create the record (O_EXCL), write it, close it; then, with
// the other items of its batch, the records are put on the disk, and the items renamed and the
// renames put on the disk (move_batch.h). The item's folder and the trash folders are opened once
// per run of items and reused.

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/posix/trash/home_trash_guard.h"
#include "platform/posix/trash/item_path.h"
#include "platform/posix/trash/mount_table.h"
#include "platform/posix/trash/move_batch.h"
#include "platform/posix/trash/move_pipeline.h"
#include "platform/posix/trash/record_lock.h"
#include "platform/posix/trash/record_writer.h"
#include "platform/posix/trash/system_calls.h"
#include "platform/posix/trash/trash.h"
#include "platform/posix/trash/trash_location.h"
#include "platform/posix/trash/trash_names.h"
#include "platform/posix/trash/trash_record.h"
#include "platform/posix/trash/user_dirs.h"

namespace trash {
namespace {

// Attempts at a free name before giving up on an item; only a trash under heavy concurrent use
// or full of unrecorded leftovers gets anywhere near it.
constexpr int kNameAttempts = 1000;

// A trash's first batch: a run of fewer items stays on one thread, and puts its records on the
// disk once. Measured here (docs/benchmarks.md), such runs took no longer on one thread, and
// 300-item runs on ext4 took 10 to 20% less than with a second thread from 64 or 256 items on.
// Later batches double, up to the last size: so many records wait for their items at most, and
// a huge list puts each batch on the disk as it goes.
constexpr std::size_t kFirstBatch = 512;
constexpr std::size_t kLargestBatch = 4096;

enum class TargetState {
  kUnopened,
  kOpen,
  kUnusable,  // checked once and found not ours: not looked at again this run
  kBusy,      // its records are locked by something other than a run of ours: not waited for again
};

// The folder of the current item, kept open while items come from the same folder.
struct Folder {
  std::string text;
  std::unique_ptr<SourceFolder> source;  // its descriptor, which the moves from it use
  std::optional<std::string> absolute;   // none when it could not be learned
  int absolute_errno = 0;                // why not
};

struct Item {
  std::string name;
  struct statx st;
  FileId id;
  bool is_folder;
  // A folder, or a link: what may hold the home trash (a folder), or be it (its link).
  bool may_hold_trash() const { return is_folder || S_ISLNK(st.stx_mode); }
};

// "name/" of an item that is not a folder: the system's answer for the path, or 0 when the item
// is a symbolic link to a folder, which the slash leaves meaning the link itself.
int not_a_folder_answer(int folder_fd, const Item& item) {
  if (!S_ISLNK(item.st.stx_mode)) return ENOTDIR;
  const std::string through = item.name + "/";
  struct stat st;
  return stat_at(folder_fd, through.c_str(), 0, &st);
}

}  // namespace

// A trash in use by this run, with what the run learned of its names and the batch it fills.
struct Target {
  explicit Target(bool is_home) : home(is_home) {}
  bool home;
  TargetState state = TargetState::kUnopened;
  TrashDir dir;
  std::unique_ptr<TrashNames> names;
  std::vector<FileId> holders;  // the trash folder and every folder above it
  FileId files_id{};
  FileId info_id{};
  SyncStyle sync_style = SyncStyle::kSequential;
  std::unique_ptr<Batch> batch;  // records written, not yet on their way to the disk
  std::size_t batch_limit = kFirstBatch;
  std::size_t in_flight = 0;  // records written whose item's outcome is not in yet
  std::size_t trashed = 0;
};

struct Trasher::Run {
  explicit Run(Report to) : report(std::move(to)), home(true), data_home(trash::data_home()) {}
  ~Run();

  void trash(std::size_t place, const std::string& path);
  void finish();
  int trash_item(std::size_t place, const std::string& path, bool* queued);
  int enter_folder(const std::string& text);
  int open_folder(const std::string& text);
  bool lies_in_the_way(const SourceFolder& source);
  // The item named in where, in the folder entered: what it is, and whether a path that ends in
  // "/" may name it. 0 or the errno.
  int look_at(ItemPath where, Item* item);
  int holds_home_trash(const Item& item, bool* holds);
  int on_home_mount(const Item& item, bool* on_home);
  // These answer 0 with *queued telling whether the item's record was written and its move is
  // on its way (false: no trash could take it), or the errno that kept it where it was.
  int try_own_mount(const Item& item, std::size_t place, bool* queued);
  int try_target(Target* target, const std::string& top, const Item& item, std::size_t place,
                 bool* queued);
  int queue_move(Target* target, const Item& item, std::size_t place, bool* queued);
  int open_target(Target* target, const std::string& top);
  int record_path(const Target& target, const Item& item, std::string* path);
  const std::string& date_now();
  // Writes move's record under the first free name from move->number on: 0 or the errno.
  int write_record(Target* target, Move* move);
  std::optional<FileId> folder_taken_along(const Item& item);
  void add_to_batch(Target* target, Move move);
  void submit(Target* target, bool full);
  void conclude(const std::vector<std::unique_ptr<Batch>>& batches);
  void conclude(Target* target, Move* move);
  void conclude_move(Target* target, Move* move);
  void let_go_of_folder();
  void drain();
  void release_if_unused(Target* target);
  template <typename Action>
  void for_each_target(Action action);

  Report report;
  // Folders that items were moved from, left for another while moves from them are in flight.
  std::unordered_map<const SourceFolder*, std::unique_ptr<SourceFolder>> folders_left;
  // Folders that moves in flight take along (a folder item, or the one a link item leads to),
  // each with the number of those moves: an item below one waits until they are done.
  std::unordered_map<FileId, std::size_t, FileIdHash> in_the_way;
  bool finished = false;
  Target home;
  std::string data_home;  // empty: no home trash
  std::optional<std::vector<MountPlace>> home_places;
  std::optional<std::vector<FileId>> home_holders;  // as found before the run opened it
  std::optional<std::vector<Mount>> mounts;
  std::map<std::uint64_t, std::unique_ptr<Target>> mount_targets;
  Folder folder;
  std::time_t date_time = -1;
  std::string date_text;
  // Last, so that its thread has ended before the trashes it works in are closed.
  MovePipeline pipeline;
};

Trasher::Run::~Run() {
  // A trash that received nothing keeps none of the folders made for it. Normally they went
  // right after the item they were made for; this catches any whose removal failed then.
  take_back_created(&home.dir);
  for (auto& [id, target] : mount_targets) take_back_created(&target->dir);
}

Trasher::Trasher(Report report) : run_(std::make_unique<Run>(std::move(report))) {}

Trasher::~Trasher() {
  run_->finish();
}

void Trasher::trash(std::size_t place, const std::string& path) {
  run_->trash(place, path);
}

void Trasher::finish() {
  run_->finish();
}

void Trasher::Run::trash(std::size_t place, const std::string& path) {
  bool queued = false;
  if (const int errno_value = trash_item(place, path, &queued); errno_value != 0) {
    report(place, {ItemResult::kFailed, errno_value});
  } else if (!queued) {
    report(place, {ItemResult::kNoTrash});
  }
}

void Trasher::Run::finish() {
  if (finished) return;
  drain();
  finished = true;
}

int Trasher::Run::trash_item(std::size_t place, const std::string& path, bool* queued) {
  ItemPath where;
  // "/" and a last component of "." or ".." name nothing that can leave its place.
  if (split_item_path(path, &where) != ItemPathVerdict::kOk) return EINVAL;
  if (const int errno_value = enter_folder(where.folder); errno_value != 0) return errno_value;
  Item item;
  if (const int errno_value = look_at(std::move(where), &item); errno_value != 0) {
    return errno_value;
  }
  // Never a folder holding the home trash, wherever it is mounted: moving it would take the
  // home trash along, into a trash of another file system.
  if (item.may_hold_trash()) {
    bool holds = false;
    if (const int errno_value = holds_home_trash(item, &holds); errno_value != 0) {
      return errno_value;
    }
    if (holds) return EACCES;
  }
  // An item on the home trash's mount goes there or nowhere: its mount's own trash would be a
  // trash at the top of the home file system (for root, /.Trash-0 on the system disk).
  bool on_home = false;
  if (const int errno_value = on_home_mount(item, &on_home); errno_value != 0) {
    return errno_value;
  }
  return on_home ? try_target(&home, "", item, place, queued) : try_own_mount(item, place, queued);
}

int Trasher::Run::look_at(ItemPath where, Item* item) {
  item->name = std::move(where.name);
  if (const int errno_value =
          statx_with_mount_id(folder.source->fd.get(), item->name.c_str(), AT_SYMLINK_NOFOLLOW,
                              STATX_TYPE | STATX_INO | STATX_MNT_ID, &item->st);
      errno_value != 0) {
    return errno_value;
  }
  item->id = file_id_of(item->st);
  item->is_folder = S_ISDIR(item->st.stx_mode);
  if (where.must_be_folder && !item->is_folder) {
    return not_a_folder_answer(folder.source->fd.get(), *item);
  }
  return 0;
}

int Trasher::Run::enter_folder(const std::string& text) {
  if (folder.source && folder.text == text) return 0;
  if (const int errno_value = open_folder(text); errno_value != 0) return errno_value;
  // Below a folder that a move in flight takes along, the item waits for that move, as it would
  // if each item went before the next: the path then leads where it leads after it.
  if (in_the_way.empty() || !lies_in_the_way(*folder.source)) return 0;
  drain();
  return open_folder(text);
}

int Trasher::Run::open_folder(const std::string& text) {
  let_go_of_folder();
  auto source = std::make_unique<SourceFolder>();
  if (const int errno_value = open_at(AT_FDCWD, text.c_str(), O_PATH | O_DIRECTORY, &source->fd);
      errno_value != 0) {
    return errno_value;
  }
  if (const int errno_value = file_id(source->fd.get(), &source->id); errno_value != 0) {
    return errno_value;
  }
  folder.text = text;
  folder.source = std::move(source);
  std::string absolute;
  folder.absolute_errno = absolute_folder(text, &absolute);
  if (folder.absolute_errno == 0) folder.absolute = std::move(absolute);
  return 0;
}

// The folder entered so far is no longer the current one; moves from it still on their way keep
// it open.
void Trasher::Run::let_go_of_folder() {
  if (folder.source && folder.source->moves > 0) {
    const SourceFolder* kept = folder.source.get();
    folders_left.emplace(kept, std::move(folder.source));
  }
  folder = Folder{};
}

// Whether source, or a folder above it, is taken along by a move in flight. A folder whose way
// up cannot be followed is taken to be, which only costs a wait.
bool Trasher::Run::lies_in_the_way(const SourceFolder& source) {
  FileId id = source.id;
  OwnedFd at;
  for (int fd = source.fd.get();; fd = at.get()) {
    if (in_the_way.count(id) != 0) return true;
    OwnedFd up;
    FileId up_id;
    if (open_at(fd, "..", O_PATH | O_DIRECTORY, &up) != 0 || file_id(up.get(), &up_id) != 0) {
      return true;
    }
    if (up_id == id) return false;  // the root
    id = up_id;
    at = std::move(up);
  }
}

int Trasher::Run::holds_home_trash(const Item& item, bool* holds) {
  const std::vector<FileId>* holders = &home.holders;
  if (home.state != TargetState::kOpen) {
    if (!home_holders) {
      std::vector<FileId> found;
      if (const int errno_value = home_trash_holders(data_home, &found); errno_value != 0) {
        return errno_value;
      }
      home_holders = std::move(found);
    }
    holders = &*home_holders;
  }
  *holds = std::find(holders->begin(), holders->end(), item.id) != holders->end();
  return 0;
}

int Trasher::Run::on_home_mount(const Item& item, bool* on_home) {
  *on_home = false;
  if (data_home.empty()) return 0;
  if (!home_places) {
    std::vector<MountPlace> places;
    if (const int errno_value = home_trash_places(data_home, &places); errno_value != 0) {
      return errno_value;
    }
    home_places = std::move(places);
  }
  // A bind mount of the home file system elsewhere is another mount, with its own trash; only
  // a kernel that names no mounts leaves the device to compare.
  *on_home = std::any_of(home_places->begin(), home_places->end(), [&](const MountPlace& place) {
    return same_mount(mount_place_of(item.st), place);
  });
  return 0;
}

int Trasher::Run::try_own_mount(const Item& item, std::size_t place, bool* queued) {
  if (!mounts) {
    std::vector<Mount> table;
    if (const int errno_value = read_mount_table(&table); errno_value != 0) return errno_value;
    mounts = std::move(table);
  }
  // Only where the desktop shows a mount's trash: elsewhere what is trashed could be neither seen
  // nor restored from the file manager, and on tmpfs would be gone at the next boot.
  const Mount* mount = find_mount(*mounts, item.st.stx_mnt_id);
  if (mount == nullptr || is_system_internal(*mount)) return 0;
  std::unique_ptr<Target>& target = mount_targets[mount->id];
  if (!target) target = std::make_unique<Target>(false);
  return try_target(target.get(), mount->mount_point, item, place, queued);
}

// Opens the trash, making its missing folders. Returns 0 when it is open or found unusable (see
// target->state), else the errno of a trash of ours that failed.
int Trasher::Run::open_target(Target* target, const std::string& top) {
  const int opened = target->home ? open_home_trash(data_home, Purpose::kTrashing, &target->dir)
                                  : open_mount_trash(top, &target->dir);
  if (opened != 0) return opened;
  if (!target->dir.is_open()) {
    target->state = TargetState::kUnusable;
    return 0;
  }
  int errno_value = trash_holders(target->dir, &target->holders);
  if (errno_value == 0) errno_value = file_id(target->dir.files.get(), &target->files_id);
  if (errno_value == 0) errno_value = file_id(target->dir.info.get(), &target->info_id);
  if (errno_value == 0) errno_value = hold_records(target->dir.info.get());
  if (errno_value != 0) {
    take_back_created(&target->dir);
    if (errno_value == EBUSY) target->state = TargetState::kBusy;
    return errno_value;
  }
  target->state = TargetState::kOpen;
  target->names = std::make_unique<TrashNames>(target->dir.name_max);
  // A file system that will not say what it is gets the way that is safe on any.
  if (sync_style_of(target->dir.info.get(), &target->sync_style) != 0) {
    target->sync_style = SyncStyle::kSequential;
  }
  return 0;
}

int Trasher::Run::record_path(const Target& target, const Item& item, std::string* path) {
  if (!folder.absolute) return folder.absolute_errno;
  const std::string absolute = join_path(*folder.absolute, item.name);
  if (target.home) {
    *path = absolute;
    return 0;
  }
  // A per-mount trash records the path below its mount point, so that the record stays right
  // wherever the file system is mounted next time.
  if (path_below(absolute, target.dir.top, path)) return 0;
  // Reached through a symbolic link from elsewhere: the resolved folder is below the mount.
  std::string real;
  if (real_folder(folder.text, &real) == 0 &&
      path_below(join_path(real, item.name), target.dir.top, path)) {
    return 0;
  }
  *path = absolute;  // an absolute path is valid in any trash
  return 0;
}

const std::string& Trasher::Run::date_now() {
  const std::time_t now = std::time(nullptr);
  if (now != date_time) {
    date_time = now;
    date_text = deletion_date(now);
  }
  return date_text;
}

int Trasher::Run::queue_move(Target* target, const Item& item, std::size_t place, bool* queued) {
  const TrashDir& dir = target->dir;
  // Never the trash itself or a folder holding it, and nothing out of its own folders.
  if (item.may_hold_trash() &&
      std::find(target->holders.begin(), target->holders.end(), item.id) != target->holders.end()) {
    return EACCES;
  }
  const FileId folder_id = folder.source->id;
  if (folder_id == dir.id || folder_id == target->files_id || folder_id == target->info_id) {
    return EACCES;
  }
  std::string path;
  if (const int errno_value = record_path(*target, item, &path); errno_value != 0) {
    return errno_value;
  }
  Move move;
  move.place = place;
  move.folder = folder.source.get();
  move.item_name = item.name;
  move.record = trash_info(escape_record_path(path), date_now());
  move.number = target->names->first_try(item.name);
  if (const int errno_value = write_record(target, &move); errno_value != 0) return errno_value;
  move.in_the_way = folder_taken_along(item);
  add_to_batch(target, std::move(move));
  *queued = true;
  return 0;
}

int Trasher::Run::write_record(Target* target, Move* move) {
  TrashNames& names = *target->names;
  for (; move->tries <= kNameAttempts; ++move->tries) {
    move->name = names.candidate(move->item_name, move->number);
    // The record first: a run stopped after this leaves a record without an item, which empty
    // cleans, never an item without a record.
    const int placed = place_record(target->dir.info.get(), record_name(move->name), move->record);
    if (placed != EEXIST) {
      if (placed == 0) names.taken(move->item_name, move->number);
      return placed;
    }
    move->number = names.after_collision(move->item_name, move->number, target->dir.info.get());
  }
  return EEXIST;
}

// The folder that moving item takes along: the item itself, or the folder its link leads to (a
// path through the link leads nowhere once it has moved).
std::optional<FileId> Trasher::Run::folder_taken_along(const Item& item) {
  if (item.is_folder) return item.id;
  struct stat st;
  if (!S_ISLNK(item.st.stx_mode) ||
      stat_at(folder.source->fd.get(), item.name.c_str(), 0, &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  return FileId{st.st_dev, st.st_ino};
}

void Trasher::Run::add_to_batch(Target* target, Move move) {
  if (move.in_the_way) ++in_the_way[*move.in_the_way];
  ++move.folder->moves;
  ++target->in_flight;
  if (!target->batch) {
    target->batch = std::make_unique<Batch>();
    target->batch->target = target;
    target->batch->dir = &target->dir;
    target->batch->style = target->sync_style;
  }
  target->batch->moves.push_back(std::move(move));
  if (target->batch->moves.size() >= target->batch_limit) submit(target, true);
}

// Sends the target's batch on its way. A full one means a long run: from then on batches are
// moved on a thread of their own, and grow.
void Trasher::Run::submit(Target* target, bool full) {
  if (full) {
    pipeline.start_mover();
    target->batch_limit = std::min(target->batch_limit * 2, kLargestBatch);
  }
  pipeline.submit(std::move(target->batch));
  conclude(pipeline.take_moved(false));
}

void Trasher::Run::conclude(const std::vector<std::unique_ptr<Batch>>& batches) {
  for (const std::unique_ptr<Batch>& batch : batches) {
    for (Move& move : batch->moves) conclude(batch->target, &move);
    release_if_unused(batch->target);
  }
}

// The move's outcome; then its folder is let go of once no move needs it (this one may have
// been sent round again, with the folder).
void Trasher::Run::conclude(Target* target, Move* move) {
  SourceFolder* source = move->folder;
  conclude_move(target, move);
  if (--source->moves == 0 && source != folder.source.get()) folders_left.erase(source);
}

void Trasher::Run::conclude_move(Target* target, Move* move) {
  --target->in_flight;
  if (move->in_the_way) {
    const auto entry = in_the_way.find(*move->in_the_way);
    if (--entry->second == 0) in_the_way.erase(entry);
  }
  if (move->errno_value == 0) {
    ++target->trashed;
    if (!target->dir.created.empty()) forget_created(&target->dir);
    report(move->place, move->unsettled_errno == 0
                            ? ItemOutcome{ItemResult::kMoved}
                            : ItemOutcome{ItemResult::kUnsettled, move->unsettled_errno});
    return;
  }
  // An unrecorded leftover in files/ holds that name: never replace it, try the next.
  if (move->errno_value == EEXIST) {
    ++move->tries;
    move->number =
        target->names->after_collision(move->item_name, move->number, target->dir.info.get());
    move->errno_value = write_record(target, move);
    if (move->errno_value == 0) return add_to_batch(target, std::move(*move));
  }
  // Another mount of the trash's device: this trash cannot take the item.
  if (move->errno_value == EXDEV) return report(move->place, {ItemResult::kNoTrash});
  report(move->place, {ItemResult::kFailed, move->errno_value});
}

// Folders made for a trash that then received nothing leave nothing behind, once no record
// waits there. (Once an item went, they were forgotten: they hold it.)
void Trasher::Run::release_if_unused(Target* target) {
  if (target->in_flight == 0 && !target->dir.created.empty()) {
    take_back_created(&target->dir);
    target->state = TargetState::kUnopened;
  }
}

template <typename Action>
void Trasher::Run::for_each_target(Action action) {
  action(&home);
  for (auto& [id, target] : mount_targets) action(target.get());
}

// Every record written goes to the disk and every item moves; a name taken meanwhile in files/
// sends its item round again.
void Trasher::Run::drain() {
  for (;;) {
    bool submitted = false;
    for_each_target([&](Target* target) {
      if (!target->batch) return;
      submitted = true;
      submit(target, false);
    });
    if (!submitted) return;
    conclude(pipeline.take_moved(true));
  }
}

int Trasher::Run::try_target(Target* target, const std::string& top, const Item& item,
                             std::size_t place, bool* queued) {
  if (target->state == TargetState::kBusy) return EBUSY;
  if (target->state == TargetState::kUnopened) {
    if (const int errno_value = open_target(target, top); errno_value != 0) return errno_value;
  }
  if (target->state == TargetState::kUnusable) return 0;
  const int errno_value = queue_move(target, item, place, queued);
  if (!*queued) release_if_unused(target);
  return errno_value;
}

}  // namespace trash
