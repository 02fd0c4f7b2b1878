/*
 * Stands in for the platform's allocation, file, text-conversion, window and shell calls: each one
 * appends its name to a shared State, keeps its arguments, and answers from what a test put there.
 * Tests set files, failure switches and results through state() before the code under test runs,
 * then read the call log, counters and captured arguments. reset() replaces the State and drops
 * every open file. CreateFileW copies the configured bytes into the open-file table, and each open
 * file keeps its own read position.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/text/decimal.h"
#include "platform/text/utf8.h"

namespace fake {
namespace {

// Heap-allocated and replaced by reset(), so a reference from state() taken before a reset must
// not be used after it.
State* current = new State();

// Handles are indexes into this table, offset so that none is null or the invalid value.
struct OpenFile {
  std::string bytes;
  std::size_t position = 0;
};
std::vector<OpenFile> open_files;
constexpr std::uintptr_t kHandleBase = 0x1000;

OpenFile* file_of(platform::HANDLE handle) {
  // Unsigned subtraction: a null handle or any value below the base wraps to a huge index and
  // fails the bound check. For example, 0x1002 maps to entry 2.
  const auto index = reinterpret_cast<std::uintptr_t>(handle) - kHandleBase;
  return index < open_files.size() ? &open_files[index] : nullptr;
}

void* record_allocation(void* block) {
  State& s = state();
  // Only successful blocks are counted. free() takes one off for each non-null pointer, so
  // balanced use leaves the count where it started.
  if (block) ++s.live_blocks;
  return block;
}

bool allocation_fails() {
  State& s = state();
  // Attempts are numbered from 1, so fail_allocation = 2 fails only the second malloc or calloc.
  ++s.allocations;
  return s.fail_allocation == s.allocations;
}

}  // namespace

int State::count(const std::string& name) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

State& state() {
  return *current;
}

void reset() {
  delete current;
  current = new State();
  open_files.clear();
}

}  // namespace fake

namespace platform {

using fake::state;

void* malloc(std::size_t size) {
  state().calls.push_back("malloc");
  if (fake::allocation_fails()) return nullptr;
  return fake::record_allocation(std::malloc(size));
}

void* calloc(std::size_t count, std::size_t size) {
  state().calls.push_back("calloc");
  if (fake::allocation_fails()) return nullptr;
  return fake::record_allocation(std::calloc(count, size));
}

void free(void* block) {
  state().calls.push_back("free");
  if (block) --state().live_blocks;
  std::free(block);
}

void write_status_line(const char* line, std::size_t length) {
  state().calls.push_back("write_status_line");
  state().output.append(line, length);
}

std::uint64_t _wcstoui64(const char16_t* text, char16_t** end, int base) {
  state().calls.push_back("_wcstoui64");
  // Base 10 only, as the POSIX runtime: any other base is answered as "no number".
  if (base != 10) {
    if (end) *end = const_cast<char16_t*>(text);
    return 0;
  }
  return text::parse_decimal(text, end);
}

HANDLE CreateFileW(const char16_t* name, std::uint32_t access, std::uint32_t share, void* security,
                   std::uint32_t disposition, std::uint32_t flags, HANDLE template_file) {
  fake::State& s = state();
  s.calls.push_back("CreateFileW");
  // Recorded before the lookup, so opens that fail are captured too.
  s.creates.push_back({name, access, share, security, disposition, flags, template_file});
  const auto found = s.files.find(name);
  if (s.fail_create || found == s.files.end()) return INVALID_HANDLE_VALUE;
  fake::open_files.push_back({found->second, 0});
  ++s.open_handles;
  // The new entry's index plus the base: the first open after a reset gives 0x1000. Entries are
  // never removed, so handles are not reused within a run.
  return reinterpret_cast<HANDLE>(fake::kHandleBase + fake::open_files.size() - 1);
}

int GetFileSizeEx(HANDLE file, std::int64_t* size) {
  fake::State& s = state();
  s.calls.push_back("GetFileSizeEx");
  const fake::OpenFile* open = fake::file_of(file);
  if (s.fail_size || open == nullptr) return 0;
  *size = s.reported_size >= 0 ? s.reported_size : static_cast<std::int64_t>(open->bytes.size());
  return 1;
}

int ReadFile(HANDLE file, void* buffer, std::uint32_t to_read, std::uint32_t* read,
             void* overlapped) {
  fake::State& s = state();
  s.calls.push_back("ReadFile");
  s.reads.push_back({to_read, overlapped == nullptr});
  fake::OpenFile* open = fake::file_of(file);
  if (s.fail_read || open == nullptr) return 0;
  // At the end of the file n is 0, and the call still succeeds with *read set to 0. A non-negative
  // read_limit caps each call, for short reads.
  std::size_t n = std::min<std::size_t>(to_read, open->bytes.size() - open->position);
  if (s.read_limit >= 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(s.read_limit));
  std::memcpy(buffer, open->bytes.data() + open->position, n);
  open->position += n;
  *read = static_cast<std::uint32_t>(n);
  return 1;
}

int CloseHandle(HANDLE handle) {
  fake::State& s = state();
  s.calls.push_back("CloseHandle");
  ++s.closes;
  // Every call counts as a close, but only a known handle lowers open_handles.
  if (fake::file_of(handle) == nullptr) return 0;
  --s.open_handles;
  return 1;
}

int MultiByteToWideChar(std::uint32_t code_page, std::uint32_t flags, const char* bytes,
                        int byte_count, char16_t* out, int out_count) {
  fake::State& s = state();
  s.calls.push_back("MultiByteToWideChar");
  s.converts.push_back({code_page, flags, byte_count, out != nullptr, out_count});
  if (s.fail_convert || code_page != CP_UTF8 || byte_count <= 0) return 0;
  const auto length = static_cast<std::size_t>(byte_count);
  const std::size_t needed = text::utf8_to_utf16(bytes, length, nullptr);
  // With no output buffer this is the size query: it returns the UTF-16 units needed. A buffer
  // that is too small then gets 0.
  if (out == nullptr || out_count == 0) return static_cast<int>(needed);
  if (needed > static_cast<std::size_t>(out_count)) return 0;
  text::utf8_to_utf16(bytes, length, out);
  return static_cast<int>(needed);
}

int IsWindow(HWND window) {
  fake::State& s = state();
  s.calls.push_back("IsWindow");
  // Windows are compared by their integer value against the test's list, and every value asked
  // about is logged.
  const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
  s.window_checks.push_back(value);
  return std::find(s.windows.begin(), s.windows.end(), value) != s.windows.end();
}

int SHFileOperationW(SHFILEOPSTRUCTW* operation) {
  fake::State& s = state();
  s.calls.push_back("SHFileOperationW");
  // Copied before fAnyOperationsAborted may be set below, so the captured struct holds the
  // caller's own value.
  fake::ShellCall call{*operation, {}};
  if (const char16_t* p = operation->pFrom) {
    // Copy through the closing pair of terminators.
    std::size_t i = 0;
    while (!(p[i] == u'\0' && (i == 0 || p[i - 1] == u'\0'))) ++i;
    // For "a\0b\0\0" the loop stops at index 4 and copies five units, both terminators included.
    // An empty list "\0" copies one unit.
    call.from.assign(p, i + 1);
  }
  s.shell_calls.push_back(call);
  if (s.shell_aborts) operation->fAnyOperationsAborted = 1;
  return s.shell_result;
}

HRESULT SHEmptyRecycleBinW(HWND window, const char16_t* root_path, std::uint32_t flags) {
  fake::State& s = state();
  s.calls.push_back("SHEmptyRecycleBinW");
  s.empty_calls.push_back({window, root_path, flags});
  return s.empty_result;
}

}  // namespace platform
