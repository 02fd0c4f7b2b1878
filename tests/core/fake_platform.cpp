/*
 * Implements the platform services over one shared fake::State. Each function appends its name to
 * State::calls, records its arguments together with that position, and answers from the scripted
 * fields. CreateFileW copies a file's bytes from State::files into an open-file table and returns
 * an index into that table as the handle. GetFileSizeEx, ReadFile and CloseHandle look that index
 * up. malloc, calloc and free keep a ledger of every block, so a test can check for leaks, stray
 * frees and which block held an address at a given call. reset() replaces the state and empties
 * the open-file table.
 */
#include "fake_platform.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/text/decimal.h"
#include "platform/text/utf8.h"

namespace fake {
namespace {

// Created at start-up, so state() works before the first reset(); reset() deletes it and makes a
// new one.
State* current = new State();

// Handles are indexes into this table, offset so that none is null or the invalid value.
struct OpenFile {
  std::string bytes;
  std::size_t position = 0;
};
// Only reset() removes entries, so a handle's index still finds its file after CloseHandle.
std::vector<OpenFile> open_files;
// The first file opened gets handle 0x1000, the second 0x1001.
constexpr std::uintptr_t kHandleBase = 0x1000;

// Blocks this large are reserved address space, not heap: a test can report a list of nearly
// 2 GiB and let the core allocate its buffer, and only the pages the core touches cost memory.
constexpr std::size_t kMappedFrom = std::size_t{64} << 20;

// Unsigned subtraction wraps any value below kHandleBase, null included, to a huge index, so such
// a value maps to no file.
OpenFile* file_of(platform::HANDLE handle) {
  const auto index = reinterpret_cast<std::uintptr_t>(handle) - kHandleBase;
  return index < open_files.size() ? &open_files[index] : nullptr;
}

// Returns the call's index in State::calls, which every record stores as at.
std::size_t log_call(const char* name) {
  State& s = state();
  s.calls.push_back(name);
  return s.calls.size() - 1;
}

// A malloc block is filled with a pattern, so that a core relying on its contents shows it. A
// mapped block is zero-filled either way: filling it would commit every page.
void* allocate(bool zeroed, std::size_t count, std::size_t size) {
  State& s = state();
  Allocation record{log_call(zeroed ? "calloc" : "malloc"), zeroed, count, size, nullptr, false};
  // The count is taken before this record is added. With fail_allocation = 3, the third allocation
  // sees 2 earlier records, 2 + 1 == 3, and fails; the default 0 never matches.
  const bool fails = s.fail_allocation == static_cast<int>(s.allocations.size()) + 1;
  std::size_t bytes = 0;
  // A count * size that overflows fails like a scripted failure and leaves block null.
  if (!fails && !__builtin_mul_overflow(count, size, &bytes)) {
    // kMappedFrom is 64 << 20 = 67,108,864 bytes.
    if (bytes >= kMappedFrom) {
      void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      record.block = map == MAP_FAILED ? nullptr : map;
      record.mapped = true;
    } else {
      // A zero-byte request is served as one byte, so it still gets a distinct non-null block; the
      // memset then writes nothing.
      record.block = std::malloc(bytes == 0 ? 1 : bytes);
      if (record.block) std::memset(record.block, zeroed ? 0 : 0xA5, bytes);
    }
  }
  // Failed allocations are still recorded, but only blocks that exist count as live.
  if (record.block) ++s.live_blocks;
  s.allocations.push_back(record);
  return record.block;
}

}  // namespace

int State::count(const std::string& name) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

std::size_t State::first(const std::string& name) const {
  const auto found = std::find(calls.begin(), calls.end(), name);
  return found == calls.end() ? kNever : static_cast<std::size_t>(found - calls.begin());
}

const Allocation* State::block_at(const void* p, std::size_t at) const {
  for (const Allocation& a : allocations) {
    // The block must have been allocated by an earlier call and freed by call at or later, or
    // never; a block freed by call at itself still counts.
    if (p != nullptr && a.block == p && a.at < at && (a.freed_at == kNever || a.freed_at >= at)) {
      return &a;
    }
  }
  return nullptr;
}

State& state() {
  return *current;
}

void reset() {
  delete current;
  current = new State();
  // With the table cleared, handles start again at kHandleBase.
  open_files.clear();
}

}  // namespace fake

namespace platform {

using fake::state;

void* malloc(std::size_t size) {
  return fake::allocate(false, 1, size);
}

void* calloc(std::size_t count, std::size_t size) {
  return fake::allocate(true, count, size);
}

void free(void* block) {
  fake::State& s = state();
  const std::size_t at = fake::log_call("free");
  s.frees.push_back({at, block});
  // Every free is recorded, including free(nullptr), which does nothing more.
  if (block == nullptr) return;
  fake::Allocation* live = nullptr;
  for (fake::Allocation& a : s.allocations) {
    // Only a record not yet freed matches, so an earlier freed record at a reused address is
    // passed over.
    if (a.block == block && a.freed_at == fake::kNever) live = &a;
  }
  if (live == nullptr) {
    ++s.bad_frees;
    return;
  }
  live->freed_at = at;
  --s.live_blocks;
  if (live->mapped) {
    // munmap needs the length, which comes from the recorded count * size.
    munmap(block, live->bytes());
  } else {
    std::free(block);
  }
}

void write_status_line(const char* line, std::size_t length) {
  fake::log_call("write_status_line");
  state().output.append(line, length);
}

std::uint64_t _wcstoui64(const char16_t* text, char16_t** end, int base) {
  const std::size_t at = fake::log_call("_wcstoui64");
  // Base 10 only, as the POSIX runtime: any other base is answered as "no number".
  std::uint64_t result = 0;
  if (base == 10) {
    result = text::parse_decimal(text, end);
  } else if (end) {
    *end = const_cast<char16_t*>(text);
  }
  // The record keeps its own copy of the text, read up to its terminator.
  state().numbers.push_back({at, text, end, base, result});
  return result;
}

HANDLE CreateFileW(const char16_t* name, std::uint32_t access, std::uint32_t share, void* security,
                   std::uint32_t disposition, std::uint32_t flags, HANDLE template_file) {
  fake::State& s = state();
  const std::size_t at = fake::log_call("CreateFileW");
  HANDLE result = INVALID_HANDLE_VALUE;
  const auto found = s.files.find(name);
  // An unknown name fails, and so does any name while fail_create is set; either way result stays
  // INVALID_HANDLE_VALUE and is recorded.
  if (!s.fail_create && found != s.files.end()) {
    // The handle reads its own copy, starting at position 0, so later changes to files do not
    // reach it.
    fake::open_files.push_back({found->second, 0});
    ++s.open_handles;
    result = reinterpret_cast<HANDLE>(fake::kHandleBase + fake::open_files.size() - 1);
  }
  s.creates.push_back(
      {at, name, access, share, security, disposition, flags, template_file, result});
  return result;
}

int GetFileSizeEx(HANDLE file, std::int64_t* size) {
  fake::State& s = state();
  s.sizes.push_back({fake::log_call("GetFileSizeEx"), file, size == nullptr});
  const fake::OpenFile* open = fake::file_of(file);
  if (s.fail_size || open == nullptr || size == nullptr) return 0;
  *size = s.reported_size >= 0 ? s.reported_size : static_cast<std::int64_t>(open->bytes.size());
  return 1;
}

int ReadFile(HANDLE file, void* buffer, std::uint32_t to_read, std::uint32_t* read,
             void* overlapped) {
  fake::State& s = state();
  fake::ReadFileCall call{
      fake::log_call("ReadFile"), file, buffer, to_read, read == nullptr, overlapped, 0, 0};
  fake::OpenFile* open = fake::file_of(file);
  if (!s.fail_read && open != nullptr && read != nullptr) {
    // n is the smaller of to_read and the bytes left, and read_limit can cap it further to force
    // short reads. At end of file n is 0 and the call still succeeds.
    std::size_t n = std::min<std::size_t>(to_read, open->bytes.size() - open->position);
    if (s.read_limit >= 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(s.read_limit));
    std::memcpy(buffer, open->bytes.data() + open->position, n);
    open->position += n;
    *read = static_cast<std::uint32_t>(n);
    call.result = 1;
    call.bytes_read = *read;
  }
  s.reads.push_back(call);
  return call.result;
}

int CloseHandle(HANDLE handle) {
  fake::State& s = state();
  s.closes.push_back({fake::log_call("CloseHandle"), handle});
  if (fake::file_of(handle) == nullptr) return 0;
  --s.open_handles;
  return 1;
}

int MultiByteToWideChar(std::uint32_t code_page, std::uint32_t flags, const char* bytes,
                        int byte_count, char16_t* out, int out_count) {
  fake::State& s = state();
  fake::ConvertCall call{fake::log_call("MultiByteToWideChar"),
                         code_page,
                         flags,
                         bytes,
                         byte_count,
                         out,
                         out_count,
                         0};
  // Only UTF-8 with a positive byte count is converted; anything else, or fail_convert, answers 0.
  if (!s.fail_convert && code_page == CP_UTF8 && byte_count > 0) {
    const auto length = static_cast<std::size_t>(byte_count);
    const std::size_t needed = text::utf8_to_utf16(bytes, length, nullptr);
    // A null out or a zero out_count asks for the size only. A buffer smaller than needed gets
    // nothing written, and the answer is 0.
    if (out == nullptr || out_count == 0) {
      call.result = static_cast<int>(needed);
    } else if (needed <= static_cast<std::size_t>(out_count)) {
      text::utf8_to_utf16(bytes, length, out);
      call.result = static_cast<int>(needed);
    }
  }
  s.converts.push_back(call);
  return call.result;
}

int IsWindow(HWND window) {
  fake::State& s = state();
  fake::log_call("IsWindow");
  const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
  s.window_checks.push_back(value);
  return std::find(s.windows.begin(), s.windows.end(), value) != s.windows.end();
}

int SHFileOperationW(SHFILEOPSTRUCTW* operation) {
  fake::State& s = state();
  fake::ShellCall call{fake::log_call("SHFileOperationW"), *operation, {}};
  if (const char16_t* p = operation->pFrom) {
    // Copy through the closing pair of terminators.
    std::size_t i = 0;
    while (!(p[i] == u'\0' && (i == 0 || p[i - 1] == u'\0'))) ++i;
    call.from.assign(p, i + 1);
  }
  s.shell_calls.push_back(call);
  // The flag is set after the request was copied, so the record shows it as the caller passed it.
  if (s.shell_aborts) operation->fAnyOperationsAborted = 1;
  return s.shell_result;
}

HRESULT SHEmptyRecycleBinW(HWND window, const char16_t* root_path, std::uint32_t flags) {
  fake::State& s = state();
  s.empty_calls.push_back({fake::log_call("SHEmptyRecycleBinW"), window, root_path, flags});
  return s.empty_result;
}

}  // namespace platform
