// The numbers the shell's file operation answers with, for the errno values the trash reports:
// callers see the same codes on every platform.
//
// This table is the only translation from errno to Windows codes; the man page's list of codes
// is checked against it by a test.
#pragma once

#include <cstdint>
#include <span>

#include "platform/posix/trash/item_path.h"

namespace platform::posix {

// Windows error codes under their Windows names, one for every line of windows_codes.inc.
enum WindowsCode : int {
#define WINDOWS_CODE(value, name, message) name = value,
#define SHELL_RESULT(value, name, message)
#include "platform/posix/windows_codes.inc"
#undef SHELL_RESULT
#undef WINDOWS_CODE
};

struct WindowsCodeName {
  int windows_code;
  const char* name;
  const char* message;
};

struct ErrnoTranslation {
  int errno_value;
  const char* errno_name;
  int windows_code;
};

// Every code above with its Windows name, in ascending order.
std::span<const WindowsCodeName> windows_code_names();

// Every errno the trash is expected to report, with its code. Any other errno gives
// ERROR_FUNCTION_FAILED.
std::span<const ErrnoTranslation> errno_translations();

// The Windows error code for an errno value; 0 for 0.
int windows_code_of_errno(int errno_value);

// What the shell answers for a path it turns away before it looks at the disk: the root of a
// file system cannot go to a bin (access denied), and a last component of "." or ".." is not a
// name (invalid name). 0 for a path it takes.
int windows_code_of_refusal(trash::ItemPathVerdict verdict);

// HRESULT_FROM_WIN32 of a Windows error code: 0x80070000 with the code in the low 16 bits.
std::int32_t hresult_from_windows_code(int windows_code);

}  // namespace platform::posix
