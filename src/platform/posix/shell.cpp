// The shell and user32 calls on POSIX: the shell's delete-with-undo and emptying of the bin,
// carried out by the FreeDesktop.org trash (platform/posix/trash/), which speaks native paths
// and errno. This is the one place that turns the shell's UTF-16 paths into bytes, refuses what
// the shell itself refuses, translates errno into the codes the shell answers with, and reports
// items left in place as an aborted operation.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/native_path.h"
#include "platform/posix/portal/portal_shell.h"
#include "platform/posix/portal/sandbox.h"
#include "platform/posix/shell_error_codes.h"
#include "platform/posix/trash/first_failure.h"
#include "platform/posix/trash/item_path.h"
#include "platform/posix/trash/trash.h"

namespace platform {

using namespace posix;

// There are no windows to own a dialog here, and nothing here ever shows one.
int IsWindow(HWND) {
  return 0;
}

int SHFileOperationW(SHFILEOPSTRUCTW* operation) {
  // Only delete-with-undo is offered here: a plain delete would destroy data outright.
  if (operation == nullptr || operation->wFunc != FO_DELETE ||
      !(operation->fFlags & FOF_ALLOWUNDO) || operation->pFrom == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (portal::this_process_should_use_portal()) return portal_file_operation(operation);
  // The status carries the code of the first item in the list that failed, whenever its outcome
  // comes: the trash moves items in batches and reports them as each batch is done.
  trash::FirstFailure failures;
  bool aborted = false;
  trash::Trasher trasher([&](std::size_t place, trash::ItemOutcome outcome) {
    switch (outcome.result) {
      case trash::ItemResult::kMoved:
        break;
      case trash::ItemResult::kFailed:
      case trash::ItemResult::kUnsettled:
        failures.note_at(place, windows_code_of_errno(outcome.errno_value));
        break;
      case trash::ItemResult::kNoTrash:
        // The shell would ask before deleting such an item outright; with no one to ask, the
        // answer is no, and the operation counts as aborted.
        aborted = true;
        break;
    }
  });
  std::size_t place = 0;
  for (const char16_t* path = operation->pFrom; *path != u'\0'; ++place) {
    const std::u16string_view text(path);
    path += text.size() + 1;
    std::string native;
    if (!native_path(text.data(), text.size(), &native)) {
      failures.note_at(place, ERROR_INVALID_NAME);  // text with no byte form names no file
    } else if (const int refused = windows_code_of_refusal(trash::check_item_path(native));
               refused != 0) {
      failures.note_at(place, refused);
    } else {
      trasher.trash(place, native);
    }
  }
  // Only once every move is on the disk does the caller hear of any.
  trasher.finish();
  operation->fAnyOperationsAborted = aborted ? 1 : 0;
  return failures.first();
}

HRESULT SHEmptyRecycleBinW(HWND, const char16_t* root_path, std::uint32_t) {
  // Emptying one drive's bin has no meaning here; the tool always asks for all of them.
  if (root_path != nullptr) return hresult_from_windows_code(ERROR_INVALID_PARAMETER);
  if (portal::this_process_should_use_portal()) return portal_empty_recycle_bin();
  const trash::EmptyOutcome outcome = trash::empty_every_trash();
  if (outcome.first_errno != 0) {
    return hresult_from_windows_code(windows_code_of_errno(outcome.first_errno));
  }
  // As the shell does, an empty bin answers E_UNEXPECTED.
  return outcome.removed_any ? S_OK : E_UNEXPECTED;
}

}  // namespace platform
