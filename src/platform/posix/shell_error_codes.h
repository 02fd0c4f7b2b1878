// The numbers the shell's file operation answers with, for the errno values the trash reports:
// callers see the same codes on every platform.
//
// This table is the only translation from errno to Windows codes; the man page's list of codes
// is checked against it by a test.
#pragma once

#include <cstdint>
#include <span>

namespace platform::posix {

// Windows error codes, each named as Windows names it.
inline constexpr int kErrorFileNotFound = 2;            // ERROR_FILE_NOT_FOUND
inline constexpr int kErrorPathNotFound = 3;            // ERROR_PATH_NOT_FOUND
inline constexpr int kErrorTooManyOpenFiles = 4;        // ERROR_TOO_MANY_OPEN_FILES
inline constexpr int kErrorAccessDenied = 5;            // ERROR_ACCESS_DENIED
inline constexpr int kErrorNotEnoughMemory = 8;         // ERROR_NOT_ENOUGH_MEMORY
inline constexpr int kErrorNotSameDevice = 17;          // ERROR_NOT_SAME_DEVICE
inline constexpr int kErrorWriteProtect = 19;           // ERROR_WRITE_PROTECT
inline constexpr int kErrorSharingViolation = 32;       // ERROR_SHARING_VIOLATION
inline constexpr int kErrorInvalidParameter = 87;       // ERROR_INVALID_PARAMETER
inline constexpr int kErrorDiskFull = 112;              // ERROR_DISK_FULL
inline constexpr int kErrorInvalidName = 123;           // ERROR_INVALID_NAME
inline constexpr int kErrorDirNotEmpty = 145;           // ERROR_DIR_NOT_EMPTY
inline constexpr int kErrorAlreadyExists = 183;         // ERROR_ALREADY_EXISTS
inline constexpr int kErrorFilenameExcedRange = 206;    // ERROR_FILENAME_EXCED_RANGE
inline constexpr int kErrorIoDevice = 1117;             // ERROR_IO_DEVICE
inline constexpr int kErrorFunctionFailed = 1627;       // ERROR_FUNCTION_FAILED
inline constexpr int kErrorCantResolveFilename = 1921;  // ERROR_CANT_RESOLVE_FILENAME

struct WindowsCodeName {
  int windows_code;
  const char* name;
};

struct ErrnoTranslation {
  int errno_value;
  const char* errno_name;
  int windows_code;
};

// Every code above with its Windows name, in ascending order.
std::span<const WindowsCodeName> windows_code_names();

// Every errno the trash is expected to report, with its code. Any other errno gives
// kErrorFunctionFailed.
std::span<const ErrnoTranslation> errno_translations();

// The Windows error code for an errno value; 0 for 0.
int windows_code_of_errno(int errno_value);

// HRESULT_FROM_WIN32 of a Windows error code: 0x80070000 with the code in the low 16 bits.
std::int32_t hresult_from_windows_code(int windows_code);

}  // namespace platform::posix
