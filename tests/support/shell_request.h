// The shell's file operation as dustpan's core asks for it, for tests that run the POSIX shell in
// process: one request for the whole list, delete with undo, and the core's flags.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// Trashes paths (ASCII, as these tests name them) through SHFileOperationW and returns its result;
// *aborted, when given, tells whether the operation reported items left in place.
inline int trash_through_shell(const std::vector<std::string>& paths, bool* aborted = nullptr) {
  std::u16string from;
  for (const std::string& path : paths) {
    from.append(path.begin(), path.end());
    from += u'\0';
  }
  from += u'\0';
  platform::SHFILEOPSTRUCTW request{};
  request.wFunc = platform::FO_DELETE;
  request.pFrom = from.c_str();
  request.fFlags = platform::FOF_SILENT | platform::FOF_NOCONFIRMATION | platform::FOF_ALLOWUNDO |
                   platform::FOF_WANTNUKEWARNING;
  const int result = platform::SHFileOperationW(&request);
  if (aborted != nullptr) *aborted = request.fAnyOperationsAborted != 0;
  return result;
}
