/*
 * Opens and makes the folders on the way to a trash, judging each through its own descriptor.
 * open_folder opens a name under a parent and, when trashing, makes it first through make_folder,
 * which notes each folder it made so it can be taken back. keep_if_ours then checks an opened
 * folder's type, owner and mode. Each answer passes through errno_to_report; pass_over closes the
 * descriptor before asking it, so a folder passed over is never left open.
 */
#include "platform/posix/trash/safe_folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/trash/system_calls.h"

namespace trash {

int pass_over(OwnedFd* fd, Purpose purpose, Place place, Cause cause) {
  fd->reset();
  return errno_to_report(purpose, place, cause);
}

int make_folder(int parent, const char* name, std::vector<CreatedFolder>* created) {
  OwnedFd handle;
  // The parent's O_PATH handle is taken before mkdir, so a folder that gets made always has a
  // handle to be removed through; a failed open makes nothing.
  if (const int errno_value = open_at(parent, ".", O_PATH | O_DIRECTORY, &handle);
      errno_value != 0) {
    return errno_value;
  }
  if (const int errno_value = mkdir_at(parent, name, 0700); errno_value != 0) return errno_value;
  created->push_back({std::move(handle), name});
  return 0;
}

int open_folder(int parent, const char* name, Purpose purpose, Place place,
                std::vector<CreatedFolder>* created, OwnedFd* fd) {
  int errno_value = open_at(parent, name, kFolderFlags, fd);
  if (errno_value == ENOENT && purpose == Purpose::kTrashing) {
    const int made = make_folder(parent, name, created);
    // EEXIST means another run made the folder in between, so it is opened like any folder found
    // there.
    if (made != 0 && made != EEXIST) return errno_to_report(purpose, place, made);
    errno_value = open_at(parent, name, kFolderFlags, fd);
  }
  if (errno_value != EACCES && errno_value != EPERM) {
    return errno_value == 0 ? 0 : errno_to_report(purpose, place, errno_value);
  }
  // Someone else's folder is not ours to use; our own that we cannot open is a failure.
  struct stat st;
  // A stat that fails leaves strangers false, so the EACCES or EPERM is reported at kHeldFolder as
  // a failure rather than passed over.
  const bool strangers =
      stat_at(parent, name, AT_SYMLINK_NOFOLLOW, &st) == 0 && st.st_uid != effective_uid();
  return strangers ? errno_to_report(purpose, place, Finding::kNotOurs)
                   : errno_to_report(purpose, Place::kHeldFolder, errno_value);
}

int keep_if_ours(OwnedFd* fd, bool private_only, Purpose purpose, Place place) {
  struct stat st;
  // AT_EMPTY_PATH with "" inspects the descriptor itself, not a name that could have been swapped
  // since the open.
  if (const int errno_value = stat_at(fd->get(), "", AT_EMPTY_PATH, &st); errno_value != 0) {
    return pass_over(fd, purpose, Place::kHeldFolder, errno_value);
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != effective_uid()) {
    return pass_over(fd, purpose, place, Finding::kNotOurs);
  }
  // 022 are the group and other write bits: mode 0775 leaves 020, so the folder is passed over,
  // while 0755 leaves 0.
  if (private_only && (st.st_mode & 022) != 0) {
    return pass_over(fd, purpose, place, Finding::kWritableByOthers);
  }
  return 0;
}

}  // namespace trash
