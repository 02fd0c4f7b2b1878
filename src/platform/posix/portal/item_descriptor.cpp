#include "platform/posix/portal/item_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/trash/retrying.h"

namespace portal {
namespace {

ItemDescriptor failed(int errno_value) {
  ItemDescriptor item;
  item.errno_value = errno_value;
  return item;
}

ItemDescriptor with_verdict(OpenVerdict verdict) {
  ItemDescriptor item;
  item.verdict = verdict;
  return item;
}

int open_retrying(int dir, const char* path, int flags) {
  return trash::retrying([&] { return ::openat(dir, path, flags | O_CLOEXEC); });
}

// path is a link. Written with a trailing slash, a link to anything but a folder answers as
// any other non-folder does.
ItemDescriptor link_answer(const std::string& path, bool must_be_folder) {
  struct stat target;
  if (must_be_folder && (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))) {
    return failed(ENOTDIR);
  }
  return with_verdict(OpenVerdict::kSymbolicLink);
}

// A folder is handed over as O_PATH. The portal refuses O_PATH together with O_NOFOLLOW, so the
// folder is first opened without following a link and checked, and then "." is opened inside
// that very folder: the descriptor sent is the folder checked, whatever the path names by then.
ItemDescriptor open_folder(const std::string& path, bool must_be_folder) {
  const trash::OwnedFd unfollowed(open_retrying(AT_FDCWD, path.c_str(), O_PATH | O_NOFOLLOW));
  if (!unfollowed.is_open()) return failed(errno);
  struct stat info;
  if (::fstat(unfollowed.get(), &info) != 0) return failed(errno);
  if (S_ISLNK(info.st_mode)) return link_answer(path, must_be_folder);
  if (!S_ISDIR(info.st_mode)) return failed(ENOTDIR);  // replaced since it was opened
  ItemDescriptor item;
  item.fd = trash::OwnedFd(open_retrying(unfollowed.get(), ".", O_PATH));
  if (!item.fd.is_open()) return failed(errno);
  item.verdict = OpenVerdict::kOpened;
  item.folder = true;
  return item;
}

}  // namespace

ItemDescriptor open_item(const std::string& path, bool must_be_folder) {
  // A FIFO or a terminal named in the list must neither block the run nor become its terminal.
  ItemDescriptor item;
  item.fd = trash::OwnedFd(
      open_retrying(AT_FDCWD, path.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
  if (item.fd.is_open()) {
    if (must_be_folder) return failed(ENOTDIR);
    item.verdict = OpenVerdict::kOpened;
    return item;
  }
  const int open_errno = errno;
  struct stat info;
  switch (open_errno) {
    case EISDIR:
      return open_folder(path, must_be_folder);
    case ELOOP:
      // Also the answer for a loop of links on the way; only a link at the end is the link case.
      if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return link_answer(path, must_be_folder);
      }
      return failed(open_errno);
    case EACCES:
      // The item can be looked at, so what was refused is opening it for reading and writing.
      if (::lstat(path.c_str(), &info) == 0) {
        if (must_be_folder && !S_ISDIR(info.st_mode)) return failed(ENOTDIR);
        return with_verdict(OpenVerdict::kReadOnly);
      }
      return failed(open_errno);
    default:
      return failed(open_errno);
  }
}

}  // namespace portal
