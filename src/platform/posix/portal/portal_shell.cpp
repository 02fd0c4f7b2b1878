#include "platform/posix/portal/portal_shell.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/native_path.h"
#include "platform/posix/portal/trash_portal.h"
#include "platform/posix/shell_error_codes.h"
#include "platform/posix/trash/first_failure.h"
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

// Notes each answer's code at its item's place in the list: answers arrive out of order.
void note_answers(const std::vector<portal::PortalAnswer>& answers, trash::FirstFailure* first) {
  for (const portal::PortalAnswer& answer : answers) {
    first->note_at(answer.item, windows_code_of(answer.outcome));
  }
}

// What the shell refuses before looking at the disk: text with no byte form, "/", and a last
// component of "." or "..". 0 for a path to hand over, with *where filled in.
int shell_refusal(std::u16string_view text, trash::ItemPath* where) {
  std::string native;
  if (!native_path(text.data(), text.size(), &native)) return ERROR_INVALID_NAME;
  return windows_code_of_refusal(trash::split_item_path(native, where));
}

}  // namespace

int portal_file_operation(SHFILEOPSTRUCTW* operation) {
  portal::TrashPortal portal(portal::session_bus_addresses(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                           std::getenv("XDG_RUNTIME_DIR")));
  trash::FirstFailure first;
  std::vector<portal::PortalAnswer> answers;
  std::size_t item = 0;
  for (const char16_t* path = operation->pFrom; *path != u'\0'; ++item) {
    const std::u16string_view text(path);
    path += text.size() + 1;
    trash::ItemPath where;
    if (const int windows_code = shell_refusal(text, &where); windows_code != 0) {
      first.note_at(item, windows_code);
      continue;
    }
    answers.clear();
    portal.trash(item, trash::join_path(where.folder, where.name), where.must_be_folder, &answers);
    note_answers(answers, &first);
  }
  answers.clear();
  portal.finish(&answers);
  note_answers(answers, &first);
  // The portal leaves nothing in place for want of a trash without saying so: every item that
  // stayed has its code.
  operation->fAnyOperationsAborted = 0;
  return first.first();
}

HRESULT portal_empty_recycle_bin() {
  return hresult_from_windows_code(ERROR_NOT_SUPPORTED);
}

}  // namespace platform::posix
