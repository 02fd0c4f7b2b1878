#include "platform/posix/trash/link_target.h"

#include <cerrno>
#include <optional>
#include <string>

#include "platform/posix/trash/errno_policy.h"
#include "platform/posix/trash/file_identity.h"
#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

// As many links as the kernel follows for one path.
constexpr int kMostLinks = 40;

constexpr int code_of(Finding finding) {
  return static_cast<int>(finding);
}

struct Walk {
  OwnedFd here;      // the folder reached so far (O_PATH)
  std::string rest;  // the names still to go, separated by '/'
  int links = 0;
  std::optional<MountPlace> open_mount;  // the mount of the first folder others may change
};

bool users_or_roots(const struct statx& sx) {
  return sx.stx_uid == effective_uid() || sx.stx_uid == 0;
}

// Whether no one but the user and root may change what the folder's names lead to. In a sticky
// folder others may add names, but not take or replace one that is not theirs.
bool closed_to_others(const struct statx& sx) {
  return users_or_roots(sx) && ((sx.stx_mode & 022) == 0 || (sx.stx_mode & S_ISVTX) != 0);
}

// The walk is at a folder: the part of the way others may change starts here, or, once it has
// started, must stay on its mount.
int arrive(Walk* walk, const struct statx& sx) {
  if (walk->open_mount) {
    return same_mount(*walk->open_mount, mount_place_of(sx)) ? 0
                                                             : code_of(Finding::kWritableByOthers);
  }
  if (!closed_to_others(sx)) walk->open_mount = mount_place_of(sx);
  return 0;
}

int restart_at_root(Walk* walk) {
  OwnedFd root;
  if (const int errno_value = open_at(AT_FDCWD, "/", O_PATH | O_DIRECTORY, &root);
      errno_value != 0) {
    return errno_value;
  }
  struct statx sx;
  if (const int errno_value = statx_with_mount_id(root.get(), "", AT_EMPTY_PATH,
                                                  STATX_MODE | STATX_UID | STATX_MNT_ID, &sx);
      errno_value != 0) {
    return errno_value;
  }
  walk->here = std::move(root);
  return arrive(walk, sx);
}

// The walk met the link opened as link: what it says goes before the names still to go.
int follow(Walk* walk, const OwnedFd& link, const struct statx& sx) {
  if (!users_or_roots(sx)) return code_of(Finding::kNotOurs);
  if (++walk->links > kMostLinks) return ELOOP;
  std::string text;
  if (const int errno_value = read_link(link.get(), "", &text); errno_value != 0) {
    return errno_value;
  }
  if (text.empty()) return ENOENT;
  walk->rest = text + "/" + walk->rest;
  return text[0] == '/' ? restart_at_root(walk) : 0;
}

// Goes on from the folder the walk is at to its entry name.
int step(Walk* walk, const std::string& name) {
  OwnedFd next;
  // Opened as a folder first, as the kernel would pass it on the way, so that a folder mounted on
  // demand (autofs) is mounted; a link is then opened as itself.
  int errno_value =
      open_at(walk->here.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY, &next);
  if (errno_value == ENOTDIR) {
    errno_value = open_at(walk->here.get(), name.c_str(), O_PATH | O_NOFOLLOW, &next);
  }
  if (errno_value != 0) return errno_value;
  struct statx sx;
  errno_value = statx_with_mount_id(next.get(), "", AT_EMPTY_PATH,
                                    STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID, &sx);
  if (errno_value != 0) return errno_value;
  if (S_ISLNK(sx.stx_mode)) return follow(walk, next, sx);
  if (!S_ISDIR(sx.stx_mode)) return ENOTDIR;
  walk->here = std::move(next);
  return arrive(walk, sx);
}

}  // namespace

int open_link_target(int folder, const char* name, LinkTarget* target) {
  Walk walk;
  if (const int errno_value = open_at(folder, ".", O_PATH | O_DIRECTORY, &walk.here);
      errno_value != 0) {
    return errno_value;
  }
  walk.rest = name;
  while (!walk.rest.empty()) {
    const std::size_t slash = walk.rest.find('/');
    const std::string part = walk.rest.substr(0, slash);
    walk.rest.erase(0, slash == std::string::npos ? slash : slash + 1);
    if (part.empty() || part == ".") continue;
    if (const int code = step(&walk, part); code != 0) return code;
  }
  target->through_open_folder = walk.open_mount.has_value();
  return open_at(walk.here.get(), ".", O_RDONLY | O_DIRECTORY, &target->folder);
}

}  // namespace trash
