#include "platform/posix/trash/orphan_records.h"

#include <dirent.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/posix/trash/directory_reader.h"
#include "platform/posix/trash/file_system_probe.h"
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

enum class Verdict {
  kKeep,    // no record, a record whose item is there, or one too young to judge
  kOrphan,  // a record whose item is gone, old enough
  kJunk,    // a folder where a record of a gone item should be
};

class Sweep {
 public:
  explicit Sweep(const TrashDir& trash) : trash_(trash) {}
  Verdict judge(const char* entry);

 private:
  bool is_old(std::time_t modified);

  const TrashDir& trash_;
  // The file system's clock, read once a record needs it.
  enum class Clock { kUnread, kRead, kUnreadable } clock_ = Clock::kUnread;
  std::time_t now_ = 0;
};

Verdict Sweep::judge(const char* entry) {
  std::string_view item_name;
  if (!item_of_record(entry, &item_name)) return Verdict::kKeep;
  struct stat st;
  // With no files/ at all, no record has its item; otherwise the item must be known to be gone.
  if (trash_.files.is_open() && stat_at(trash_.files.get(), std::string(item_name).c_str(),
                                        AT_SYMLINK_NOFOLLOW, &st) != ENOENT) {
    return Verdict::kKeep;
  }
  if (stat_at(trash_.info.get(), entry, AT_SYMLINK_NOFOLLOW, &st) != 0) return Verdict::kKeep;
  if (S_ISDIR(st.st_mode)) return Verdict::kJunk;
  return is_old(st.st_mtime) ? Verdict::kOrphan : Verdict::kKeep;
}

bool Sweep::is_old(std::time_t modified) {
  if (clock_ == Clock::kUnread) {
    // A file made in the trash is dated by the same clock as the records beside it.
    ProbeReading reading{};
    clock_ =
        probe_file_system(trash_.root.get(), &reading) == 0 ? Clock::kRead : Clock::kUnreadable;
    now_ = reading.now;
  }
  // Without that clock no age can be told: the records stay for a later run.
  return clock_ == Clock::kRead && modified <= now_ - kOrphanAgeSeconds;
}

}  // namespace

int remove_orphan_records(const TrashDir& trash, TreeRemover* remover, std::size_t* removed) {
  if (!claim_orphans(trash.info.get())) return 0;
  OwnedFd fd;
  if (const int errno_value = open_at(trash.info.get(), ".", O_RDONLY | O_DIRECTORY, &fd);
      errno_value != 0) {
    return errno_value;
  }
  FirstFailure failures;
  Sweep sweep(trash);
  const auto deadline = std::chrono::steady_clock::now() + kLongestSweep;
  DirectoryReader reader(fd.get());
  const char* entry;
  unsigned char type;
  for (int seen = 1; reader.next(&entry, &type); ++seen) {
    if (seen % 256 == 0 && std::chrono::steady_clock::now() > deadline) break;
    const Verdict verdict = sweep.judge(entry);
    if (verdict == Verdict::kKeep) continue;
    const int errno_value = verdict == Verdict::kJunk
                                ? remover->remove(trash.info.get(), entry, DT_DIR, trash.mount)
                                : unlink_at(trash.info.get(), entry, 0);
    if (errno_value == 0) ++*removed;
    if (errno_value != ENOENT) failures.note(errno_value);
  }
  failures.note(reader.error());
  return failures.first();
}

}  // namespace trash
