/*
 * Parses raw getdents64 records out of a buffer that refills on demand, skipping "." and "..", and
 * tracks each entry's position in the folder so that a walk can restart at it. start resets the
 * reader for a fresh descriptor, and restart also seeks. The fields of each record are copied out
 * with memcpy.
 */
#include "platform/posix/trash/directory_reader.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

// The kernel's getdents64 record: 8-byte inode, 8-byte position of the next record, 2-byte
// record length, 1-byte type, then the name and its terminator.
constexpr std::size_t kNextAt = 8;
constexpr std::size_t kRecordLengthAt = 16;
constexpr std::size_t kTypeAt = 18;
constexpr std::size_t kNameAt = 19;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

DirectoryReader::DirectoryReader(int fd) : buffer_(new char[kBufferSize]), fd_(fd) {}

void DirectoryReader::start(int fd) {
  fd_ = fd;
  offset_ = filled_ = 0;
  error_ = 0;
  read_size_ = kFirstReadSize;
  position_of_next_ = 0;
}

void DirectoryReader::restart(int fd, off_t position) {
  start(fd);
  if (seek_to(fd, position) != 0) {
    // When the seek is refused, reading starts over at 0 and the position recorded says so, so the
    // recorded position matches where the descriptor actually is.
    position = 0;
    seek_to(fd, 0);
  }
  position_of_next_ = position;
}

bool DirectoryReader::next(const char** name, unsigned char* type) {
  for (;;) {
    if (offset_ >= filled_) {
      std::size_t count = 0;
      const int errno_value = read_entries(fd_, buffer_.get(), read_size_, &count);
      // Read sizes go 1024, 2048 and so on up to 32768, then stay there; only start sets them
      // back.
      read_size_ = std::min(read_size_ * 2, kBufferSize);
      if (errno_value != 0 || count == 0) {
        // ENOENT, seen when the folder is removed while it is read, counts as a plain end rather
        // than an error.
        error_ = errno_value != ENOENT ? errno_value : 0;
        return false;
      }
      filled_ = count;
      offset_ = 0;
    }
    const char* record = buffer_.get() + offset_;
    unsigned short length;
    std::int64_t next_position;
    std::memcpy(&length, record + kRecordLengthAt, sizeof length);
    std::memcpy(&next_position, record + kNextAt, sizeof next_position);
    offset_ += length;
    // An entry's own position is the previous record's next-position, so after restart(fd, P) the
    // first entry read reports P.
    position_of_entry_ = position_of_next_;
    position_of_next_ = static_cast<off_t>(next_position);
    const char* entry_name = record + kNameAt;
    if (is_dot_or_dot_dot(entry_name)) continue;
    *name = entry_name;
    *type = static_cast<unsigned char>(record[kTypeAt]);
    return true;
  }
}

}  // namespace trash
