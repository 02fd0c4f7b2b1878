#include "platform/posix/portal/portal_shell.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/native_path.h"
#include "platform/posix/portal/trash_portal.h"
#include "platform/posix/shell_error_codes.h"
#include "platform/posix/trash/item_path.h"

namespace platform::posix {
namespace {

int windows_code_of(const portal::PortalOutcome& outcome) {
  using portal::PortalResult;
  switch (outcome.result) {
    case PortalResult::kTrashed:
      return 0;
    case PortalResult::kRefused:
      return ERROR_REQUEST_REFUSED;
    case PortalResult::kFolderRefused:
      return ERROR_DIRECTORY_NOT_SUPPORTED;
    case PortalResult::kNoPortal:
      return ERROR_SERVICE_DOES_NOT_EXIST;
    case PortalResult::kNoBus:
      return ERROR_PIPE_NOT_CONNECTED;
    case PortalResult::kTimeout:
      return ERROR_TIMEOUT;
    case PortalResult::kSymbolicLink:
      return ERROR_SYMLINK_NOT_SUPPORTED;
    case PortalResult::kReadOnly:
      return ERROR_FILE_READ_ONLY;
    case PortalResult::kFailed:
      break;
  }
  return windows_code_of_errno(outcome.errno_value);
}

// One item, refused as the shell refuses it ("/", a last component of "." or "..") before the
// portal is asked.
int trash_item(portal::TrashPortal* portal, std::u16string_view text) {
  std::string native;
  if (!native_path(text.data(), text.size(), &native)) return ERROR_INVALID_NAME;
  trash::ItemPath item;
  switch (trash::split_item_path(native, &item)) {
    case trash::ItemPathVerdict::kRoot:
      return ERROR_ACCESS_DENIED;
    case trash::ItemPathVerdict::kDotName:
      return ERROR_INVALID_NAME;
    case trash::ItemPathVerdict::kOk:
      break;
  }
  return windows_code_of(
      portal->trash(trash::join_path(item.folder, item.name), item.must_be_folder));
}

}  // namespace

int portal_file_operation(SHFILEOPSTRUCTW* operation) {
  portal::TrashPortal portal(portal::session_bus_addresses(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                           std::getenv("XDG_RUNTIME_DIR")));
  int first_windows_code = 0;
  for (const char16_t* path = operation->pFrom; *path != u'\0';) {
    const std::u16string_view text(path);
    path += text.size() + 1;
    const int windows_code = trash_item(&portal, text);
    if (first_windows_code == 0) first_windows_code = windows_code;
  }
  // The portal leaves nothing in place for want of a trash without saying so: every item that
  // stayed has its code.
  operation->fAnyOperationsAborted = 0;
  return first_windows_code;
}

HRESULT portal_empty_recycle_bin() {
  return hresult_from_windows_code(ERROR_NOT_SUPPORTED);
}

}  // namespace platform::posix
