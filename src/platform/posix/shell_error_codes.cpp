#include "platform/posix/shell_error_codes.h"

#include <cerrno>

namespace platform::posix {
namespace {

#define NAMED(code, name) \
  { code, #name }
constexpr WindowsCodeName kNames[] = {
    NAMED(kErrorFileNotFound, ERROR_FILE_NOT_FOUND),
    NAMED(kErrorPathNotFound, ERROR_PATH_NOT_FOUND),
    NAMED(kErrorTooManyOpenFiles, ERROR_TOO_MANY_OPEN_FILES),
    NAMED(kErrorAccessDenied, ERROR_ACCESS_DENIED),
    NAMED(kErrorNotEnoughMemory, ERROR_NOT_ENOUGH_MEMORY),
    NAMED(kErrorNotSameDevice, ERROR_NOT_SAME_DEVICE),
    NAMED(kErrorWriteProtect, ERROR_WRITE_PROTECT),
    NAMED(kErrorSharingViolation, ERROR_SHARING_VIOLATION),
    NAMED(kErrorInvalidParameter, ERROR_INVALID_PARAMETER),
    NAMED(kErrorDiskFull, ERROR_DISK_FULL),
    NAMED(kErrorInvalidName, ERROR_INVALID_NAME),
    NAMED(kErrorDirNotEmpty, ERROR_DIR_NOT_EMPTY),
    NAMED(kErrorAlreadyExists, ERROR_ALREADY_EXISTS),
    NAMED(kErrorFilenameExcedRange, ERROR_FILENAME_EXCED_RANGE),
    NAMED(kErrorIoDevice, ERROR_IO_DEVICE),
    NAMED(kErrorFunctionFailed, ERROR_FUNCTION_FAILED),
    NAMED(kErrorCantResolveFilename, ERROR_CANT_RESOLVE_FILENAME),
};
#undef NAMED

#define TRANSLATE(errno_value, code) \
  { errno_value, #errno_value, code }
constexpr ErrnoTranslation kTranslations[] = {
    TRANSLATE(ENOENT, kErrorFileNotFound),
    TRANSLATE(ENOTDIR, kErrorPathNotFound),
    TRANSLATE(EMFILE, kErrorTooManyOpenFiles),
    TRANSLATE(ENFILE, kErrorTooManyOpenFiles),
    TRANSLATE(EACCES, kErrorAccessDenied),
    TRANSLATE(EPERM, kErrorAccessDenied),
    TRANSLATE(ENOMEM, kErrorNotEnoughMemory),
    TRANSLATE(EXDEV, kErrorNotSameDevice),
    TRANSLATE(EROFS, kErrorWriteProtect),
    TRANSLATE(EBUSY, kErrorSharingViolation),
    TRANSLATE(ETXTBSY, kErrorSharingViolation),
    TRANSLATE(EINVAL, kErrorInvalidParameter),
    TRANSLATE(ENOSPC, kErrorDiskFull),
    TRANSLATE(EDQUOT, kErrorDiskFull),
    TRANSLATE(ENOTEMPTY, kErrorDirNotEmpty),
    TRANSLATE(EEXIST, kErrorAlreadyExists),
    TRANSLATE(ENAMETOOLONG, kErrorFilenameExcedRange),
    TRANSLATE(EIO, kErrorIoDevice),
    TRANSLATE(ELOOP, kErrorCantResolveFilename),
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
  for (const ErrnoTranslation& translation : kTranslations) {
    if (translation.errno_value == errno_value) return translation.windows_code;
  }
  return kErrorFunctionFailed;
}

std::int32_t hresult_from_windows_code(int windows_code) {
  if (windows_code <= 0) return windows_code;
  return static_cast<std::int32_t>(0x80070000u | (static_cast<unsigned>(windows_code) & 0xFFFFu));
}

}  // namespace platform::posix
