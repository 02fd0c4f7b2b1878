// Putting a batch's records on the disk before its items move. What each way costs was measured
// on loop images of ext4, xfs and btrfs here (bench/sync_cost.py, docs/benchmarks.md): an fsync
// of a new record costs about a millisecond; a syncfs after 1,000 new records 11 to 28 ms, far
// less per record, but it also writes whatever else is waiting for that file system, about a
// millisecond or more per MB (0.4 to 2 s behind another program's 500 MB). Concurrent fsyncs
// share journal commits on ext4 and xfs and contend on btrfs's log.
#include <linux/magic.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "platform/posix/trash/move_batch.h"
#include "platform/posix/trash/system_calls.h"
#include "platform/posix/trash/trash_record.h"
#include "platform/posix/trash/unwritten_data.h"

namespace trash {
namespace {

// Up to this many records, an fsync each: few enough that no syncfs can save much, and the run
// asks nothing of /proc.
constexpr std::size_t kFewRecords = 8;
// What a new record adds to the machine's unwritten data: a page.
constexpr std::uint64_t kRecordKib = 4;
// The other data a syncfs may have to write, per record whose fsync it saves, before the fsyncs
// are the cheaper way. Measured here, a syncfs spends about 0.7 ms (xfs, btrfs) to 3.5 ms (ext4)
// on each MB of it, when it is on the same file system, and a record's fsync costs about 0.5 ms
// when many run at once on ext4 or xfs, 1 to 2 ms one at a time on btrfs. The machine's figure
// counts every file system's data, so it overstates what one syncfs waits for.
constexpr std::uint64_t kSyncfsKibPerConcurrentFsync = 256;
constexpr std::uint64_t kSyncfsKibPerSequentialFsync = 1024;
// Concurrent fsyncs at most, where a journal commits them together.
constexpr std::size_t kMostSyncThreads = 16;

// fsync of the record of move: 0 or the errno.
int sync_record(int info_fd, const Move& move) {
  OwnedFd fd;
  if (const int errno_value =
          open_at(info_fd, record_name(move.name).c_str(), O_RDONLY | O_NOFOLLOW, &fd);
      errno_value != 0) {
    return errno_value;
  }
  return sync_file(fd.get());
}

// The records of a batch, synced by several threads at once, each taking the next.
struct SyncJob {
  Batch* batch;
  std::atomic<std::size_t> next{0};
};

void* sync_records_of(void* handed) {
  SyncJob& job = *static_cast<SyncJob*>(handed);
  const int info_fd = job.batch->dir->info.get();
  for (;;) {
    const std::size_t index = job.next.fetch_add(1);
    if (index >= job.batch->moves.size()) return nullptr;
    Move& move = job.batch->moves[index];
    if (move.errno_value == 0) move.errno_value = sync_record(info_fd, move);
  }
}

// fsync of every record, on up to threads threads (this one included); fewer when no more can
// be started.
void sync_each(Batch* batch, std::size_t threads) {
  SyncJob job{batch};
  pthread_t helpers[kMostSyncThreads];
  std::size_t started = 0;
  while (started + 1 < threads &&
         pthread_create(&helpers[started], nullptr, sync_records_of, &job) == 0) {
    ++started;
  }
  sync_records_of(&job);
  for (std::size_t i = 0; i < started; ++i) pthread_join(helpers[i], nullptr);
}

// Whether one syncfs costs less than an fsync of each of records: whether the data waiting to be
// written, besides the records, is little enough.
bool syncfs_pays(std::size_t records, SyncStyle style) {
  std::uint64_t unwritten = 0;
  if (unwritten_kib(&unwritten) != 0) return false;
  const std::uint64_t own = records * kRecordKib;
  const std::uint64_t others = unwritten > own ? unwritten - own : 0;
  return others <= records * (style == SyncStyle::kConcurrent ? kSyncfsKibPerConcurrentFsync
                                                              : kSyncfsKibPerSequentialFsync);
}

}  // namespace

int sync_style_of(int fd, SyncStyle* style) {
  struct statfs facts;
  if (const int errno_value = statfs_of(fd, &facts); errno_value != 0) return errno_value;
  switch (static_cast<unsigned long>(facts.f_type)) {
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
      *style = SyncStyle::kNothingToKeep;
      break;
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
      *style = SyncStyle::kConcurrent;
      break;
    default:
      *style = SyncStyle::kSequential;
      break;
  }
  return 0;
}

void settle_records(Batch* batch) {
  if (batch->style == SyncStyle::kNothingToKeep || batch->moves.empty()) return;
  const std::size_t records = batch->moves.size();
  const std::size_t threads = batch->style == SyncStyle::kConcurrent && records > kFewRecords
                                  ? std::min(records, kMostSyncThreads)
                                  : 1;
  const int info_fd = batch->dir->info.get();
  if (records <= kFewRecords || !syncfs_pays(records, batch->style)) {
    sync_each(batch, threads);
  } else if (sync_file_system(info_fd) != 0) {
    sync_each(batch, threads);  // a write failed somewhere on the file system: which records?
  }
  const int info_synced = sync_file(info_fd);
  for (Move& move : batch->moves) {
    if (move.errno_value == 0) move.errno_value = info_synced;
    if (move.errno_value != 0) unlink_at(info_fd, record_name(move.name).c_str(), 0);
  }
}

}  // namespace trash
