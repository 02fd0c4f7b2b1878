// A recording test double for the platform services. Every call is logged in order with all of
// its arguments and its result, results are scripted, and any one allocation or file call can be
// made to fail. Linked instead of a real platform, so the core under test cannot reach the OS.
//
// Each record carries `at`, the call's position in State::calls, so a test can state the order
// of any two events ("the handle is closed before the first conversion") without freezing the
// whole trace. Heap blocks are recorded with the sizes asked for and the call that freed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

// `at` of an event that has not happened.
inline constexpr std::size_t kNever = SIZE_MAX;

struct Allocation {
  std::size_t at;
  bool zeroed;        // calloc; malloc otherwise
  std::size_t count;  // calloc's element count; 1 for malloc
  std::size_t size;   // calloc's element size; malloc's size
  void* block;        // null when the allocation failed
  bool mapped;        // a large block served as reserved address space (see malloc)
  std::size_t freed_at = kNever;
  std::size_t bytes() const { return count * size; }
};

struct FreeCall {
  std::size_t at;
  void* block;
};

struct NumberCall {
  std::size_t at;
  std::u16string text;
  char16_t** end;
  int base;
  std::uint64_t result;
};

struct CreateFileCall {
  std::size_t at;
  std::u16string name;
  std::uint32_t access;
  std::uint32_t share;
  void* security;
  std::uint32_t disposition;
  std::uint32_t flags;
  platform::HANDLE template_file;
  platform::HANDLE result;
};

struct SizeCall {
  std::size_t at;
  platform::HANDLE file;
  bool size_null;
};

struct ReadFileCall {
  std::size_t at;
  platform::HANDLE file;
  const void* buffer;
  std::uint32_t to_read;
  bool read_null;
  void* overlapped;
  int result;
  std::uint32_t bytes_read;
};

struct CloseCall {
  std::size_t at;
  platform::HANDLE handle;
};

struct ConvertCall {
  std::size_t at;
  std::uint32_t code_page;
  std::uint32_t flags;
  const char* bytes;
  int byte_count;
  const char16_t* out;
  int out_count;
  int result;
};

struct ShellCall {
  std::size_t at;
  platform::SHFILEOPSTRUCTW request;  // as received
  std::u16string from;                // pFrom up to and including its closing U+0000 pair
};

struct EmptyCall {
  std::size_t at;
  platform::HWND window;
  const char16_t* root_path;
  std::uint32_t flags;
};

struct State {
  // --- scripted ---
  std::map<std::u16string, std::string> files;  // list files by name
  int fail_allocation = 0;                      // the Nth allocation (1-based) returns null
  bool fail_create = false;
  bool fail_size = false;
  std::int64_t reported_size = -1;  // size the size query reports; -1: the file's real size
  bool fail_read = false;
  std::int64_t read_limit = -1;        // read at most this many bytes; -1: no limit
  bool fail_convert = false;           // the conversion answers 0
  std::vector<std::uint64_t> windows;  // handles IsWindow accepts
  int shell_result = 0;
  bool shell_aborts = false;
  platform::HRESULT empty_result = 0;

  // --- recorded ---
  std::vector<std::string> calls;  // every service called, in order
  std::string output;              // the status line(s)
  std::vector<Allocation> allocations;
  std::vector<FreeCall> frees;
  int bad_frees = 0;  // frees of a block that is not live (double or stray); not passed on
  std::vector<NumberCall> numbers;
  std::vector<CreateFileCall> creates;
  std::vector<SizeCall> sizes;
  std::vector<ReadFileCall> reads;
  std::vector<CloseCall> closes;
  std::vector<ConvertCall> converts;
  std::vector<std::uint64_t> window_checks;
  std::vector<ShellCall> shell_calls;
  std::vector<EmptyCall> empty_calls;
  int live_blocks = 0;
  int open_handles = 0;

  int count(const std::string& name) const;
  // Position of the first call of that name in calls, or kNever.
  std::size_t first(const std::string& name) const;
  // The block that holds address p just before call `at`: allocated earlier and not yet freed.
  // Null when there is none. Freed addresses are reused, so the time matters.
  const Allocation* block_at(const void* p, std::size_t at) const;
};

// The one fake every test sees; reset() gives a clean one.
State& state();
void reset();

}  // namespace fake
