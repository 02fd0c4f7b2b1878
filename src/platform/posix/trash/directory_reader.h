// Reads a directory's entries straight from getdents64, through the replaceable call table.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace trash {

class DirectoryReader {
 public:
  explicit DirectoryReader(int fd);

  // Reads fd, a descriptor just opened (so at the start of its folder).
  void start(int fd);
  // Goes on reading fd (another descriptor of the same folder, perhaps) from a position that
  // position() gave, or from the start with 0. A position the file system no longer takes means
  // the start.
  void restart(int fd, off_t position);

  // The next entry other than "." and "..". False at the end, or on an error (see error()).
  // type is a DT_* value; DT_UNKNOWN when the file system does not tell. A folder removed while
  // it is read simply ends: nothing is left in it to list.
  bool next(const char** name, unsigned char* type);
  // The position of the entry next() gave last: restarting there gives it again.
  off_t position() const { return position_of_entry_; }
  int error() const { return error_; }

 private:
  // Reads start small after a restart and double up to the whole buffer: a walk that climbs
  // back into a wide folder only to go down again at its next entry then reads a few entries,
  // not a buffer's worth, while a long run of entries soon takes whole buffers.
  static constexpr std::size_t kBufferSize = 32 * 1024;
  static constexpr std::size_t kFirstReadSize = 1024;
  std::unique_ptr<char[]> buffer_;
  std::size_t read_size_ = kFirstReadSize;
  std::size_t offset_ = 0;  // of the next record in buffer_
  std::size_t filled_ = 0;
  int fd_;
  int error_ = 0;
  off_t position_of_next_ = 0;  // where the record at offset_ begins in the folder
  off_t position_of_entry_ = 0;
};

}  // namespace trash
