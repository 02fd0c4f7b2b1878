// Moving items into a FreeDesktop.org trash on their own file system, each with a .trashinfo
// record that any trash tool can read.
//
// What this never does: copy across file systems, delete anything, replace an entry already in
// the trash, or follow a symbolic link that is the item itself. An item is either moved whole
// with a complete record, or left where it was with no record of it.
//
// Per item, in the usual case: statx, create the record (O_EXCL), write it, close it, rename.
// The item's folder and the trash folders are opened once per run of items and reused.

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/trash/home_trash_guard.h"
#include "platform/posix/trash/item_path.h"
#include "platform/posix/trash/mount_table.h"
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

enum class TargetState {
  kUnopened,
  kOpen,
  kUnusable,  // checked once and found not ours: not looked at again this run
  kBusy,      // its records are locked by something other than a run of ours: not waited for again
};

// A trash in use by this run, with what the run learned of its names.
struct Target {
  explicit Target(bool is_home) : home(is_home) {}
  bool home;
  TargetState state = TargetState::kUnopened;
  TrashDir dir;
  std::unique_ptr<TrashNames> names;
  std::vector<FileId> holders;  // the trash folder and every folder above it
  FileId files_id{};
  FileId info_id{};
  std::size_t trashed = 0;
};

// The folder of the current item, kept open while items come from the same folder.
struct Folder {
  std::string text;
  OwnedFd fd;
  FileId id{};
  std::optional<std::string> absolute;  // none when it could not be learned
  int absolute_errno = 0;               // why not
};

struct Item {
  std::string name;
  struct statx st;
  FileId id;
  bool is_folder;
  // A folder, or a link: what may hold the home trash (a folder), or be it (its link).
  bool may_hold_trash() const { return is_folder || S_ISLNK(st.stx_mode); }
};

// Renames without ever replacing an entry. A file system that cannot promise that (EINVAL) gets
// a check first, which the O_EXCL record already made all but certain. Returns 0 or the errno.
int move_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  const int errno_value = rename_at(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE);
  if (errno_value != EINVAL) return errno_value;
  struct stat st;
  if (stat_at(to_dir, to.c_str(), AT_SYMLINK_NOFOLLOW, &st) == 0) return EEXIST;
  return rename_at(from_dir, from.c_str(), to_dir, to.c_str(), 0);
}

// "name/" of an item that is not a folder: the system's answer for the path, or 0 when the item
// is a symbolic link to a folder, which the slash leaves meaning the link itself.
int not_a_folder_answer(int folder_fd, const Item& item) {
  if (!S_ISLNK(item.st.stx_mode)) return ENOTDIR;
  const std::string through = item.name + "/";
  struct stat st;
  return stat_at(folder_fd, through.c_str(), 0, &st);
}

}  // namespace

struct Trasher::Run {
  Run() : home(true), data_home(trash::data_home()) {}
  ~Run();

  ItemOutcome trash(const std::string& path);
  int enter_folder(const std::string& text);
  // The item named in where, in the folder entered: what it is, and whether a path that ends in
  // "/" may name it. 0 or the errno.
  int look_at(ItemPath where, Item* item);
  int holds_home_trash(const Item& item, bool* holds);
  int on_home_mount(const Item& item, bool* on_home);
  // These answer 0 with *moved telling whether the item went into the trash (false: no trash
  // could take it), or the errno that kept it where it was.
  int trash_item(const std::string& path, bool* moved);
  int try_own_mount(const Item& item, bool* moved);
  int try_target(Target* target, const std::string& top, const Item& item, bool* moved);
  int move_into(Target* target, const Item& item, bool* moved);
  int open_target(Target* target, const std::string& top);
  int record_path(const Target& target, const Item& item, std::string* path);
  const std::string& date_now();

  Target home;
  std::string data_home;  // empty: no home trash
  std::optional<std::vector<MountPlace>> home_places;
  std::optional<std::vector<FileId>> home_holders;  // as found before the run opened it
  std::optional<std::vector<Mount>> mounts;
  std::map<std::uint64_t, std::unique_ptr<Target>> mount_targets;
  Folder folder;
  std::time_t date_time = -1;
  std::string date_text;
};

Trasher::Run::~Run() {
  // A trash that received nothing keeps none of the folders made for it. Normally they went
  // right after the item they were made for; this catches any whose removal failed then.
  take_back_created(&home.dir);
  for (auto& [id, target] : mount_targets) take_back_created(&target->dir);
}

Trasher::Trasher() : run_(std::make_unique<Run>()) {}
Trasher::~Trasher() = default;

ItemOutcome Trasher::trash(const std::string& path) {
  return run_->trash(path);
}

ItemOutcome Trasher::Run::trash(const std::string& path) {
  bool moved = false;
  if (const int errno_value = trash_item(path, &moved); errno_value != 0) {
    return {ItemResult::kFailed, errno_value};
  }
  return {moved ? ItemResult::kMoved : ItemResult::kNoTrash};
}

int Trasher::Run::trash_item(const std::string& path, bool* moved) {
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
  return on_home ? try_target(&home, "", item, moved) : try_own_mount(item, moved);
}

int Trasher::Run::look_at(ItemPath where, Item* item) {
  item->name = std::move(where.name);
  if (const int errno_value =
          statx_with_mount_id(folder.fd.get(), item->name.c_str(), AT_SYMLINK_NOFOLLOW,
                              STATX_TYPE | STATX_INO | STATX_MNT_ID, &item->st);
      errno_value != 0) {
    return errno_value;
  }
  item->id = file_id_of(item->st);
  item->is_folder = S_ISDIR(item->st.stx_mode);
  if (where.must_be_folder && !item->is_folder) return not_a_folder_answer(folder.fd.get(), *item);
  return 0;
}

int Trasher::Run::enter_folder(const std::string& text) {
  if (folder.fd.is_open() && folder.text == text) return 0;
  folder = Folder{};
  OwnedFd fd;
  if (const int errno_value = open_at(AT_FDCWD, text.c_str(), O_PATH | O_DIRECTORY, &fd);
      errno_value != 0) {
    return errno_value;
  }
  FileId id;
  if (const int errno_value = file_id(fd.get(), &id); errno_value != 0) return errno_value;
  folder.text = text;
  folder.fd = std::move(fd);
  folder.id = id;
  std::string absolute;
  folder.absolute_errno = absolute_folder(text, &absolute);
  if (folder.absolute_errno == 0) folder.absolute = std::move(absolute);
  return 0;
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

int Trasher::Run::try_own_mount(const Item& item, bool* moved) {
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
  return try_target(target.get(), mount->mount_point, item, moved);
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

int Trasher::Run::move_into(Target* target, const Item& item, bool* moved) {
  const TrashDir& dir = target->dir;
  // Never the trash itself or a folder holding it, and nothing out of its own folders.
  if (item.may_hold_trash() &&
      std::find(target->holders.begin(), target->holders.end(), item.id) != target->holders.end()) {
    return EACCES;
  }
  if (folder.id == dir.id || folder.id == target->files_id || folder.id == target->info_id) {
    return EACCES;
  }
  std::string path;
  if (const int errno_value = record_path(*target, item, &path); errno_value != 0) {
    return errno_value;
  }
  const std::string record = trash_info(escape_record_path(path), date_now());

  TrashNames& names = *target->names;
  std::uint32_t number = names.first_try(item.name);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = names.candidate(item.name, number);
    const std::string record_file = record_name(name);
    // The record first: a run stopped after this leaves a record without an item, which empty
    // cleans, never an item without a record.
    const int placed = place_record(dir.info.get(), record_file, record);
    if (placed == EEXIST) {
      number = names.after_collision(item.name, number, dir.info.get());
      continue;
    }
    if (placed != 0) return placed;
    const int errno_value = move_no_replace(folder.fd.get(), item.name, dir.files.get(), name);
    if (errno_value == 0) {
      names.taken(item.name, number);
      ++target->trashed;
      if (!target->dir.created.empty()) forget_created(&target->dir);
      *moved = true;
      return 0;
    }
    unlink_at(dir.info.get(), record_file.c_str(), 0);
    if (errno_value == EEXIST) {  // an unrecorded leftover in files/: never replace it
      number = names.after_collision(item.name, number, dir.info.get());
      continue;
    }
    // Another mount of the trash's device: this trash cannot take the item.
    if (errno_value == EXDEV) return 0;
    return errno_value;
  }
  return EEXIST;
}

int Trasher::Run::try_target(Target* target, const std::string& top, const Item& item,
                             bool* moved) {
  if (target->state == TargetState::kBusy) return EBUSY;
  if (target->state == TargetState::kUnopened) {
    if (const int errno_value = open_target(target, top); errno_value != 0) return errno_value;
  }
  if (target->state == TargetState::kUnusable) return 0;
  const int errno_value = move_into(target, item, moved);
  // Folders made for an item that then did not go leave nothing behind. (Once an item went,
  // they were forgotten: they hold it.)
  if (!*moved && !target->dir.created.empty()) {
    take_back_created(&target->dir);
    target->state = TargetState::kUnopened;
  }
  return errno_value;
}

}  // namespace trash
