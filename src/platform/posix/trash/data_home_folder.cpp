#include "platform/posix/trash/data_home_folder.h"

#include <cerrno>

#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

// Enters name in *base, making it first when missing, into *next (O_PATH). *base must be the
// user's: nothing is made in a folder of another user's.
int enter_made(OwnedFd* base, const std::string& name, std::vector<CreatedFolder>* created,
               OwnedFd* next) {
  constexpr Purpose kPurpose = Purpose::kTrashing;
  if (const int errno_value = keep_if_ours(base, false, kPurpose, Place::kDataHome);
      errno_value != 0 || !base->is_open()) {
    return errno_value;
  }
  const int made = make_folder(base->get(), name.c_str(), created);
  if (made != 0 && made != EEXIST) return errno_to_report(kPurpose, Place::kDataHome, made);
  const int opened = open_at(base->get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW, next);
  return opened == 0 ? 0 : errno_to_report(kPurpose, Place::kDataHome, opened);
}

// For trashing: makes the missing end of the data home path below its nearest existing folder,
// and opens the data home O_PATH into *fd. Each folder is entered without following a link.
int make_data_home(const std::string& path, std::vector<CreatedFolder>* created, OwnedFd* fd) {
  constexpr Purpose kPurpose = Purpose::kTrashing;
  std::size_t end = path.size();
  OwnedFd base;
  while (!base.is_open()) {
    end = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    // Not absolute: no data home.
    if (end == std::string::npos) return errno_to_report(kPurpose, Place::kDataHome, ENOENT);
    const std::string above = end == 0 ? "/" : path.substr(0, end);
    const int errno_value = open_at(AT_FDCWD, above.c_str(), O_PATH | O_DIRECTORY, &base);
    if (errno_value != 0 && errno_value != ENOENT) {
      return errno_to_report(kPurpose, Place::kDataHome, errno_value);
    }
  }
  for (std::size_t start = end + 1; start <= path.size();) {
    std::size_t stop = path.find('/', start);
    if (stop == std::string::npos) stop = path.size();
    const std::string name = path.substr(start, stop - start);
    start = stop + 1;
    if (name.empty()) continue;
    OwnedFd next;
    if (const int errno_value = enter_made(&base, name, created, &next);
        errno_value != 0 || !next.is_open()) {
      return errno_value;
    }
    base = std::move(next);
  }
  *fd = std::move(base);
  return 0;
}

}  // namespace

int open_data_home(const std::string& path, Purpose purpose, std::vector<CreatedFolder>* created,
                   OwnedFd* fd) {
  int errno_value = open_at(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY, fd);
  if (errno_value == ENOENT && purpose == Purpose::kTrashing) {
    errno_value = make_data_home(path, created, fd);
    if (errno_value != 0 || !fd->is_open()) return errno_value;
  }
  if (errno_value != 0) return errno_to_report(purpose, Place::kDataHome, errno_value);
  return keep_if_ours(fd, false, purpose, Place::kDataHome);
}

}  // namespace trash
