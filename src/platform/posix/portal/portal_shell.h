// The shell's two calls inside a sandbox (see sandbox.h), carried out through the desktop's
// Trash portal instead of the trash library: never into the sandbox's private trash.
#pragma once

#include "platform/platform.h"

namespace platform::posix {

// SHFileOperationW for a delete-with-undo operation whose arguments were checked: one TrashFile
// call per item, the Windows code of the first item that failed.
int portal_file_operation(SHFILEOPSTRUCTW* operation);

// SHEmptyRecycleBinW of every bin: the portal has no way to empty the trash, so it is refused
// with HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) and nothing is touched.
HRESULT portal_empty_recycle_bin();

}  // namespace platform::posix
