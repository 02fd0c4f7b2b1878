#include "platform/posix/trash/orphan_records.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/posix/trash/directory_reader.h"
#include "platform/posix/trash/first_failure.h"
#include "platform/posix/trash/record_lock.h"
#include "platform/posix/trash/system_calls.h"
#include "platform/posix/trash/trash_record.h"

namespace trash {
namespace {

// A record without its item is left alone this young: another trash tool that takes no lock may
// have written it and not yet moved the item in.
constexpr std::time_t kOrphanAgeSeconds = 60;
// How long one sweep over orphans may hold the exclusive lock.
constexpr std::chrono::seconds kLongestSweep{1};

// Whether entry of info/ is a record whose item is gone, old enough at started.
bool is_orphan(const TrashDir& trash, const char* entry, std::time_t started) {
  std::string_view item_name;
  if (!item_of_record(entry, &item_name)) return false;
  struct stat st;
  // With no files/ at all, no record has its item; otherwise the item must be known to be gone.
  if (trash.files.is_open() && stat_at(trash.files.get(), std::string(item_name).c_str(),
                                       AT_SYMLINK_NOFOLLOW, &st) != ENOENT) {
    return false;
  }
  if (stat_at(trash.info.get(), entry, AT_SYMLINK_NOFOLLOW, &st) != 0) return false;
  return st.st_mtime <= started - kOrphanAgeSeconds;
}

}  // namespace

int remove_orphan_records(const TrashDir& trash, std::time_t started, std::size_t* removed) {
  if (!claim_orphans(trash.info.get())) return 0;
  OwnedFd fd;
  if (const int errno_value = open_at(trash.info.get(), ".", O_RDONLY | O_DIRECTORY, &fd);
      errno_value != 0) {
    return errno_value;
  }
  FirstFailure failures;
  const auto deadline = std::chrono::steady_clock::now() + kLongestSweep;
  DirectoryReader reader(fd.get());
  const char* entry;
  unsigned char type;
  for (int seen = 1; reader.next(&entry, &type); ++seen) {
    if (seen % 256 == 0 && std::chrono::steady_clock::now() > deadline) break;
    if (!is_orphan(trash, entry, started)) continue;
    const int errno_value = unlink_at(trash.info.get(), entry, 0);
    if (errno_value == 0) ++*removed;
    if (errno_value != ENOENT) failures.note(errno_value);
  }
  failures.note(reader.error());
  return failures.first();
}

}  // namespace trash
