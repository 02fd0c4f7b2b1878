#include "platform/posix/trash/trash_location.h"

#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/posix/trash/mount_table.h"
#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

void close_fd(int* fd) {
  if (*fd >= 0) sys.close(*fd);
  *fd = -1;
}

TrashOpen unusable(int errno_value) {
  return {TrashState::kUnusable, errno_value};
}
TrashOpen failed(int errno_value) {
  return {TrashState::kFailed, errno_value};
}

// For a folder above the trash: anything that keeps us from it means there is no trash here.
// Only a fault of the file system itself (read-only, full, an I/O error) is worth reporting.
TrashOpen classify(int errno_value) {
  switch (errno_value) {
    case ELOOP:
    case ENOTDIR:
    case ENOENT:
    case EACCES:
    case EPERM:
      return unusable(errno_value);
    default:
      return failed(errno_value);
  }
}

// An errno that says a path leads to no folder we can see, rather than that looking failed.
bool is_absence(int errno_value) {
  return errno_value == ENOENT || errno_value == ENOTDIR || errno_value == EACCES ||
         errno_value == ELOOP || errno_value == ENAMETOOLONG;
}

// Makes name in parent (0700). It is noted in *created, with a descriptor of parent of its own,
// before it exists, so no folder of ours is ever left unnoted. 0 or the errno.
int make_folder(int parent, const char* name, std::vector<CreatedFolder>* created) {
  const int handle = open_at(parent, ".", O_PATH | O_DIRECTORY);
  if (handle < 0) return errno;
  if (sys.mkdirat(parent, name, 0700) != 0) {
    const int errno_value = errno;
    sys.close(handle);
    return errno_value;
  }
  created->push_back({handle, name});
  return 0;
}

// Opens name in parent as a real folder, first creating it (0700) when missing and created is
// given. On failure, *why tells whether this is simply no trash of ours (absent, a link, not a
// folder, someone else's, not ours to create) or a failure of one that is ours.
int open_folder(int parent, const char* name, std::vector<CreatedFolder>* created, TrashOpen* why) {
  int fd = open_at(parent, name, kFolderFlags);
  if (fd < 0 && errno == ENOENT && created != nullptr) {
    const int made = make_folder(parent, name, created);
    if (made != 0 && made != EEXIST) {
      *why = classify(made);
      return -1;
    }
    fd = open_at(parent, name, kFolderFlags);
  }
  if (fd >= 0) return fd;
  const int errno_value = errno;
  if (errno_value == EACCES || errno_value == EPERM) {
    // Someone else's folder is not ours to use; our own that we cannot open is a failure.
    struct stat st;
    const bool strangers =
        sys.fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid != sys.geteuid();
    *why = strangers ? unusable(errno_value) : failed(errno_value);
  } else {
    *why = classify(errno_value);
  }
  return -1;
}

// Whether a folder is ours to use: ours, and (for folders others can reach) not writable by
// anyone else. A folder we cannot even inspect is a failure, not a stranger's.
TrashOpen check_ours(int fd, bool private_only) {
  struct stat st;
  if (sys.fstatat(fd, "", &st, AT_EMPTY_PATH) != 0) return failed(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != sys.geteuid()) return unusable(EACCES);
  // Ours, but others may put things in it: EPERM tells this apart from someone else's folder.
  if (private_only && (st.st_mode & 022) != 0) return unusable(EPERM);
  return {TrashState::kReady, 0};
}

// Whether files/ or info/ (fd) is a real folder of ours on the trash folder's own mount.
TrashOpen check_part(int fd, const struct statx& root) {
  struct statx sx;
  if (statx_with_mount_id(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_UID | STATX_MNT_ID, &sx) != 0) {
    return failed(errno);
  }
  if (!S_ISDIR(sx.stx_mode) || sx.stx_uid != sys.geteuid()) return unusable(EACCES);
  const bool same_mount =
      sx.stx_dev_major == root.stx_dev_major && sx.stx_dev_minor == root.stx_dev_minor &&
      (!(sx.stx_mask & root.stx_mask & STATX_MNT_ID) || sx.stx_mnt_id == root.stx_mnt_id);
  // Something mounted over files/ or info/ is not this trash: deleting or writing there would
  // reach whatever was mounted.
  if (!same_mount) return unusable(EXDEV);
  return {TrashState::kReady, 0};
}

// Opens files/ and info/. When emptying, a missing one is left closed (-1): the other may still
// hold something.
TrashOpen open_parts(bool create, TrashDir* trash, const struct statx& root) {
  std::vector<CreatedFolder>* created = create ? &trash->created : nullptr;
  for (auto [name, fd] : {std::pair{"files", &trash->files}, std::pair{"info", &trash->info}}) {
    TrashOpen why{};
    *fd = open_folder(trash->root, name, created, &why);
    if (*fd < 0 && (create || why.errno_value != ENOENT)) return why;
    if (*fd < 0) continue;
    why = check_part(*fd, root);
    if (why.state != TrashState::kReady) return why;
  }
  if (trash->files < 0 && trash->info < 0) return unusable(ENOENT);
  return {TrashState::kReady, 0};
}

// Opens root's files/ and info/ and learns what the rest of the code needs about root.
TrashOpen finish(bool create, bool private_only, TrashDir* trash) {
  TrashOpen why = check_ours(trash->root, private_only);
  // A trash folder of the user's that others may write in is not used; when emptying, the user
  // hears of it rather than finding it still full.
  if (!create && why.state == TrashState::kUnusable && why.errno_value == EPERM) {
    return failed(EACCES);
  }
  if (why.state != TrashState::kReady) return why;
  struct statx root;
  if (statx_with_mount_id(trash->root, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &root) != 0) {
    return failed(errno);
  }
  trash->id = {makedev(root.stx_dev_major, root.stx_dev_minor), root.stx_ino};
  trash->mount_id = (root.stx_mask & STATX_MNT_ID) ? root.stx_mnt_id : 0;
  why = open_parts(create, trash, root);
  // The trash folder itself is ours from here on. When emptying, a files/ or info/ that is a
  // link, a file, someone else's or another mount is a fault in the user's own trash, to be
  // reported rather than passed over as if there were no trash; a missing one just holds
  // nothing. Trashing passes such a trash by either way.
  if (!create && why.state == TrashState::kUnusable && why.errno_value != ENOENT) {
    return failed(why.errno_value == EXDEV ? EXDEV : EACCES);
  }
  if (why.state != TrashState::kReady) return why;
  struct statfs fs;
  if (sys.fstatfs(trash->info >= 0 ? trash->info : trash->files, &fs) == 0 && fs.f_namelen > 0) {
    trash->name_max = static_cast<unsigned>(fs.f_namelen);
  }
  return {TrashState::kReady, 0};
}

// Opens (and with create, makes) the trash folder root_name inside parent, taking ownership of
// parent.
TrashOpen open_in(int parent, const std::string& root_name, bool create, bool private_only,
                  TrashDir* trash) {
  trash->parent = parent;
  TrashOpen why{};
  trash->root = open_folder(parent, root_name.c_str(), create ? &trash->created : nullptr, &why);
  if (trash->root < 0) return why;
  return finish(create, private_only, trash);
}

// The data home folder when it cannot be opened. When emptying, the user's own data folder out
// of reach is a failure to report; when trashing, it means there is no home trash this run.
TrashOpen data_home_failure(int errno_value, bool create) {
  if (!create && (errno_value == EACCES || errno_value == EPERM)) return failed(errno_value);
  return classify(errno_value);
}

// Enters name in base, making it first when missing. base must be ours: nothing is made in a
// folder of another user's. Returns the folder opened O_PATH, or -1 with *why.
int enter_made(int base, const std::string& name, std::vector<CreatedFolder>* created,
               TrashOpen* why) {
  *why = check_ours(base, false);
  if (why->state != TrashState::kReady) return -1;
  const int made = make_folder(base, name.c_str(), created);
  if (made != 0 && made != EEXIST) {
    *why = classify(made);
    return -1;
  }
  const int fd = open_at(base, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) *why = classify(errno);
  return fd;
}

// Makes the missing end of the data home path below its nearest existing folder, and opens
// the data home O_PATH into *fd. Each folder is entered without following a link.
TrashOpen make_data_home(const std::string& path, std::vector<CreatedFolder>* created, int* fd) {
  std::size_t end = path.size();
  int base = -1;
  while (base < 0) {
    end = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    if (end == std::string::npos) return unusable(ENOENT);  // not absolute: no data home
    base = open_at(AT_FDCWD, end == 0 ? "/" : path.substr(0, end).c_str(), O_PATH | O_DIRECTORY);
    if (base < 0 && errno != ENOENT) return classify(errno);
  }
  for (std::size_t start = end + 1; start <= path.size();) {
    std::size_t stop = path.find('/', start);
    if (stop == std::string::npos) stop = path.size();
    const std::string name = path.substr(start, stop - start);
    start = stop + 1;
    if (name.empty()) continue;
    TrashOpen why{};
    const int next = enter_made(base, name, created, &why);
    sys.close(base);
    if (next < 0) return why;
    base = next;
  }
  *fd = base;
  return {TrashState::kReady, 0};
}

// The data home, opened O_PATH into *fd, when it is ours to keep a trash in. With create, a
// missing one is made (see make_data_home).
TrashOpen open_data_home(const std::string& path, bool create, std::vector<CreatedFolder>* created,
                         int* fd) {
  int found = open_at(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY);
  if (found < 0 && errno == ENOENT && create) {
    const TrashOpen made = make_data_home(path, created, &found);
    if (made.state != TrashState::kReady) return made;
  }
  if (found < 0) return data_home_failure(errno, create);
  const TrashOpen ours = check_ours(found, false);
  if (ours.state != TrashState::kReady) {
    sys.close(found);
    return ours;
  }
  *fd = found;
  return ours;
}

std::string uid_text() {
  return std::to_string(sys.geteuid());
}

TrashOpen open_shared_trash(int top, bool create, TrashDir* trash) {
  const int shared = open_at(top, ".Trash", kFolderFlags);
  if (shared < 0) return classify(errno);
  struct stat st;
  // Only an administrator's sticky .Trash keeps users from removing each other's folders.
  if (sys.fstatat(shared, "", &st, AT_EMPTY_PATH) != 0 || !(st.st_mode & S_ISVTX)) {
    sys.close(shared);
    return unusable(EACCES);
  }
  return open_in(shared, uid_text(), create, true, trash);
}

TrashOpen open_private_trash(int top, bool create, TrashDir* trash) {
  const int parent = open_at(top, ".", O_PATH | O_DIRECTORY);
  if (parent < 0) return failed(errno);  // top is open already: nothing should stop this
  return open_in(parent, ".Trash-" + uid_text(), create, true, trash);
}

void reset(TrashDir* trash) {
  close_fd(&trash->info);
  close_fd(&trash->files);
  close_fd(&trash->root);
  close_fd(&trash->parent);
}

}  // namespace

TrashDir::~TrashDir() {
  reset(this);
  forget_created(this);
}

int file_id(int fd, FileId* id) {
  struct stat st;
  if (sys.fstatat(fd, "", &st, AT_EMPTY_PATH) != 0) return errno;
  *id = {st.st_dev, st.st_ino};
  return 0;
}

TrashOpen open_home_trash(const std::string& data_home, bool create, TrashDir* trash) {
  if (data_home.empty()) return unusable(ENOENT);
  int parent = -1;
  TrashOpen opened = open_data_home(data_home, create, &trash->created, &parent);
  if (opened.state == TrashState::kReady) opened = open_in(parent, "Trash", create, false, trash);
  if (opened.state != TrashState::kReady) take_back_created(trash);
  return opened;
}

int home_trash_place(const std::string& data_home, HomeTrashPlace* place) {
  std::string probe = data_home + "/Trash";
  // A link named Trash is no trash; the trash would be made where the link is.
  int flags = AT_SYMLINK_NOFOLLOW;
  struct statx sx;
  while (statx_with_mount_id(AT_FDCWD, probe.c_str(), flags, STATX_MNT_ID, &sx) != 0) {
    const int errno_value = errno;
    const std::size_t slash = probe.rfind('/');
    if (!is_absence(errno_value) || probe == "/" || slash == std::string::npos) {
      return errno_value;
    }
    probe.resize(slash == 0 ? 1 : slash);
    flags = 0;
  }
  place->has_mount_id = (sx.stx_mask & STATX_MNT_ID) != 0;
  place->mount_id = place->has_mount_id ? sx.stx_mnt_id : 0;
  place->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  return 0;
}

int home_trash_holders(const std::string& data_home, std::vector<FileId>* holders) {
  holders->clear();
  if (data_home.empty()) return 0;
  const std::string trash = data_home + "/Trash";
  const int fd = open_at(AT_FDCWD, trash.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return is_absence(errno) ? 0 : errno;  // no home trash this user can reach
  const int errno_value = folders_holding(fd, holders);
  sys.close(fd);
  return errno_value;
}

TrashOpen open_mount_trash(const std::string& top, bool create, TrashDir* trash) {
  const int top_fd = open_at(AT_FDCWD, top.c_str(), O_PATH | O_DIRECTORY);
  if (top_fd < 0) return classify(errno);
  trash->top = top;
  TrashOpen opened = open_shared_trash(top_fd, create, trash);
  if (opened.state != TrashState::kReady) {
    take_back_created(trash);
    opened = open_private_trash(top_fd, create, trash);
    if (opened.state != TrashState::kReady) take_back_created(trash);
  }
  sys.close(top_fd);
  return opened;
}

int open_existing_mount_trashes(const std::string& top,
                                std::vector<std::unique_ptr<TrashDir>>* trashes) {
  const int top_fd = open_at(AT_FDCWD, top.c_str(), O_PATH | O_DIRECTORY);
  if (top_fd < 0) return classify(errno).state == TrashState::kFailed ? errno : 0;
  int errno_value = 0;
  for (auto opener : {open_shared_trash, open_private_trash}) {
    auto trash = std::make_unique<TrashDir>();
    trash->top = top;
    const TrashOpen opened = opener(top_fd, false, trash.get());
    if (opened.state == TrashState::kReady) {
      trashes->push_back(std::move(trash));
    } else if (opened.state == TrashState::kFailed && errno_value == 0) {
      errno_value = opened.errno_value;
    }
  }
  sys.close(top_fd);
  return errno_value;
}

void take_back_created(TrashDir* trash) {
  // rmdir only ever removes an empty folder, so nothing anyone put there can be lost.
  while (!trash->created.empty()) {
    const CreatedFolder& last = trash->created.back();
    if (sys.unlinkat(last.parent, last.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      // Not empty: something was put there meanwhile (by a concurrent run, say), so it and the
      // folders holding it are in use. Any other failure may pass: keep the rest for later.
      if (errno == ENOTEMPTY || errno == EEXIST) forget_created(trash);
      break;
    }
    sys.close(last.parent);
    trash->created.pop_back();
  }
  reset(trash);
}

void forget_created(TrashDir* trash) {
  for (const CreatedFolder& folder : trash->created) sys.close(folder.parent);
  trash->created.clear();
}

int folders_holding(int folder, std::vector<FileId>* holders) {
  holders->clear();
  int fd = open_at(folder, ".", O_PATH | O_DIRECTORY);
  if (fd < 0) return errno;
  int errno_value = 0;
  // Bounded: a path cannot be deeper than this and still be opened by name.
  for (int depth = 0; depth < 2048; ++depth) {
    struct stat st;
    if (sys.fstatat(fd, "", &st, AT_EMPTY_PATH) != 0) {
      errno_value = errno;
      break;
    }
    const FileId id{st.st_dev, st.st_ino};
    if (!holders->empty() && holders->back() == id) break;  // ".." of the root is the root
    holders->push_back(id);
    const int up = open_at(fd, "..", O_PATH | O_DIRECTORY);
    if (up < 0) {
      errno_value = errno;
      break;
    }
    sys.close(fd);
    fd = up;
  }
  sys.close(fd);
  return errno_value;
}

}  // namespace trash
