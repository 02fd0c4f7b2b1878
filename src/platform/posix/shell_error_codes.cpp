/*
 * Builds the two constant tables behind the header's lookups: every Windows code from
 * windows_codes.inc with its name and message, and the errno translations. The functions hand out
 * spans of these tables or search them, and a code found either way can then be wrapped as an
 * HRESULT.
 */
#include "platform/posix/shell_error_codes.h"

#include <cerrno>

namespace platform::posix {
namespace {

// Each WINDOWS_CODE line of the .inc becomes one entry, while SHELL_RESULT lines expand to
// nothing, so they never appear here.
constexpr WindowsCodeName kNames[] = {
#define WINDOWS_CODE(value, name, message) {value, #name, message},
#define SHELL_RESULT(value, name, message)
#include "platform/posix/windows_codes.inc"
#undef SHELL_RESULT
#undef WINDOWS_CODE
};

// #errno_value turns the macro's name into a string, so each entry keeps the name as spelled, not
// its number.
#define TRANSLATE(errno_value, code) \
  { errno_value, #errno_value, code }
constexpr ErrnoTranslation kTranslations[] = {
    TRANSLATE(ENOENT, ERROR_FILE_NOT_FOUND),
    TRANSLATE(ENOTDIR, ERROR_PATH_NOT_FOUND),
    TRANSLATE(EMFILE, ERROR_TOO_MANY_OPEN_FILES),
    TRANSLATE(ENFILE, ERROR_TOO_MANY_OPEN_FILES),
    TRANSLATE(EACCES, ERROR_ACCESS_DENIED),
    TRANSLATE(EPERM, ERROR_ACCESS_DENIED),
    TRANSLATE(ENOMEM, ERROR_NOT_ENOUGH_MEMORY),
    TRANSLATE(EXDEV, ERROR_NOT_SAME_DEVICE),
    TRANSLATE(EROFS, ERROR_WRITE_PROTECT),
    TRANSLATE(EBUSY, ERROR_SHARING_VIOLATION),
    TRANSLATE(ETXTBSY, ERROR_SHARING_VIOLATION),
    TRANSLATE(EINVAL, ERROR_INVALID_PARAMETER),
    TRANSLATE(ENOSPC, ERROR_DISK_FULL),
    TRANSLATE(EDQUOT, ERROR_DISK_FULL),
    TRANSLATE(ENOTEMPTY, ERROR_DIR_NOT_EMPTY),
    TRANSLATE(EEXIST, ERROR_ALREADY_EXISTS),
    TRANSLATE(ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE),
    TRANSLATE(EIO, ERROR_IO_DEVICE),
    TRANSLATE(ELOOP, ERROR_CANT_RESOLVE_FILENAME),
    TRANSLATE(ENOSYS, ERROR_CALL_NOT_IMPLEMENTED),
    TRANSLATE(ETIMEDOUT, ERROR_TIMEOUT),
};
#undef TRANSLATE

}  // namespace

std::span<const WindowsCodeName> windows_code_names() {
  return kNames;
}

std::span<const ErrnoTranslation> errno_translations() {
  return kTranslations;
}

int windows_code_of_errno(int errno_value) {
  if (errno_value == 0) return 0;
  // Linear scan where the first match wins; several errno values share one code, so the table maps
  // only from errno to code.
  for (const ErrnoTranslation& translation : kTranslations) {
    if (translation.errno_value == errno_value) return translation.windows_code;
  }
  return ERROR_FUNCTION_FAILED;
}

int windows_code_of_refusal(trash::ItemPathVerdict verdict) {
  switch (verdict) {
    case trash::ItemPathVerdict::kRoot:
      return ERROR_ACCESS_DENIED;
    case trash::ItemPathVerdict::kDotName:
      return ERROR_INVALID_NAME;
    case trash::ItemPathVerdict::kOk:
      break;
  }
  return 0;
}

std::int32_t hresult_from_windows_code(int windows_code) {
  // Zero stays zero, and negative values pass through unchanged.
  if (windows_code <= 0) return windows_code;
  // Only the low 16 bits are kept: a code of 5 gives 0x80070005, which is negative as an int32
  // because its top bit is set.
  return static_cast<std::int32_t>(0x80070000u | (static_cast<unsigned>(windows_code) & 0xFFFFu));
}

}  // namespace platform::posix
