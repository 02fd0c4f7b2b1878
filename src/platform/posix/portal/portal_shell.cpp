#include "platform/posix/portal/portal_shell.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

// The Windows code of the first item, in list order, that failed; answers arrive out of order.
class FirstFailure {
 public:
  void note(std::size_t item, int windows_code) {
    if (windows_code != 0 && item < item_) {
      item_ = item;
      windows_code_ = windows_code;
    }
  }
  void note(const std::vector<portal::PortalAnswer>& answers) {
    for (const portal::PortalAnswer& answer : answers) {
      note(answer.item, windows_code_of(answer.outcome));
    }
  }
  int windows_code() const { return windows_code_; }

 private:
  std::size_t item_ = SIZE_MAX;
  int windows_code_ = 0;
};

// What the shell refuses before looking at the disk: text with no byte form, "/", and a last
// component of "." or "..". 0 for a path to hand over, with *where filled in.
int shell_refusal(std::u16string_view text, trash::ItemPath* where) {
  std::string native;
  if (!native_path(text.data(), text.size(), &native)) return ERROR_INVALID_NAME;
  switch (trash::split_item_path(native, where)) {
    case trash::ItemPathVerdict::kRoot:
      return ERROR_ACCESS_DENIED;
    case trash::ItemPathVerdict::kDotName:
      return ERROR_INVALID_NAME;
    case trash::ItemPathVerdict::kOk:
      break;
  }
  return 0;
}

}  // namespace

int portal_file_operation(SHFILEOPSTRUCTW* operation) {
  portal::TrashPortal portal(portal::session_bus_addresses(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                           std::getenv("XDG_RUNTIME_DIR")));
  FirstFailure first;
  std::vector<portal::PortalAnswer> answers;
  std::size_t item = 0;
  for (const char16_t* path = operation->pFrom; *path != u'\0'; ++item) {
    const std::u16string_view text(path);
    path += text.size() + 1;
    trash::ItemPath where;
    if (const int windows_code = shell_refusal(text, &where); windows_code != 0) {
      first.note(item, windows_code);
      continue;
    }
    answers.clear();
    portal.trash(item, trash::join_path(where.folder, where.name), where.must_be_folder, &answers);
    first.note(answers);
  }
  answers.clear();
  portal.finish(&answers);
  first.note(answers);
  // The portal leaves nothing in place for want of a trash without saying so: every item that
  // stayed has its code.
  operation->fAnyOperationsAborted = 0;
  return first.windows_code();
}

HRESULT portal_empty_recycle_bin() {
  return hresult_from_windows_code(ERROR_NOT_SUPPORTED);
}

}  // namespace platform::posix
