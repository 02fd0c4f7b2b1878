#include "platform/posix/trash/errno_policy.h"

#include <cerrno>

namespace trash {
namespace {

// An answer of the table: pass over (0), report the call's own errno, or report this errno.
constexpr int kPass = 0;
constexpr int kItsOwn = -1;

struct Rule {
  Place place;
  Cause cause;
  int when_trashing;
  int when_emptying;
};

constexpr Place kDataHome = Place::kDataHome;
constexpr Place kMountTop = Place::kMountTop;
constexpr Place kTrashFolder = Place::kTrashFolder;
constexpr Place kTrashPart = Place::kTrashPart;
constexpr Place kHomeTrashLookup = Place::kHomeTrashLookup;
constexpr Place kLinkedTrash = Place::kLinkedTrash;

// Any cause not listed for its place is reported as the call's own errno: a fault of the file
// system itself (read-only, full, an I/O error), or of a folder already known to be the user's
// (kHeldFolder lists nothing).
constexpr Rule kRules[] = {
    // Anything that keeps trashing from the data home means there is no home trash this run.
    // Emptying reports a data home of the user's out of reach; one that is absent, a link, or
    // another user's (sudo keeping HOME) holds no trash of this user's.
    {kDataHome, ENOENT, kPass, kPass},
    {kDataHome, ENOTDIR, kPass, kPass},
    {kDataHome, ELOOP, kPass, kPass},
    {kDataHome, EACCES, kPass, kItsOwn},
    {kDataHome, EPERM, kPass, kItsOwn},
    {kDataHome, Finding::kNotOurs, kPass, kPass},
    // Above a per-mount trash: a mount point or shared .Trash out of reach is someone else's.
    {kMountTop, ENOENT, kPass, kPass},
    {kMountTop, ENOTDIR, kPass, kPass},
    {kMountTop, ELOOP, kPass, kPass},
    {kMountTop, EACCES, kPass, kPass},
    {kMountTop, EPERM, kPass, kPass},
    // Only an administrator's sticky .Trash keeps users from removing each other's folders.
    {kMountTop, Finding::kNotSticky, kPass, kPass},
    // A trash folder that is absent, a link, not a folder, or someone else's, is no trash of
    // the user's; one others may write in is not used, and when emptying the user hears of it
    // rather than finding it still full.
    {kTrashFolder, ENOENT, kPass, kPass},
    {kTrashFolder, ENOTDIR, kPass, kPass},
    {kTrashFolder, ELOOP, kPass, kPass},
    {kTrashFolder, EACCES, kPass, kPass},
    {kTrashFolder, EPERM, kPass, kPass},
    {kTrashFolder, Finding::kNotOurs, kPass, kPass},
    {kTrashFolder, Finding::kWritableByOthers, kPass, EACCES},
    // The trash folder is the user's from here on. When emptying, a files/ or info/ that is a
    // link, a file, someone else's or another mount is a fault in the user's own trash, reported
    // rather than passed over; a missing one just holds nothing. Trashing passes such a trash by.
    {kTrashPart, ENOENT, kPass, kPass},
    {kTrashPart, ENOTDIR, kPass, EACCES},
    {kTrashPart, ELOOP, kPass, EACCES},
    {kTrashPart, EACCES, kPass, EACCES},
    {kTrashPart, EPERM, kPass, EACCES},
    {kTrashPart, Finding::kNotOurs, kPass, EACCES},
    // Something mounted over files/ or info/ is not this trash: deleting or writing there would
    // reach whatever was mounted.
    {kTrashPart, Finding::kOnAnotherMount, kPass, EXDEV},
    // Looking for where the home trash is walks up past whatever is not there to see, a name too
    // long included: the nearest folder that can be seen decides the mount. (Opening the data
    // home later reports a name too long, and looking never meets EPERM, which opening can.)
    {kHomeTrashLookup, ENOENT, kPass, kPass},
    {kHomeTrashLookup, ENOTDIR, kPass, kPass},
    {kHomeTrashLookup, ELOOP, kPass, kPass},
    {kHomeTrashLookup, EACCES, kPass, kPass},
    {kHomeTrashLookup, ENAMETOOLONG, kPass, kPass},
    // A home trash that is a symbolic link was put there by the user, as other trash tools
    // follow it: one that leads nowhere usable, or that others may have put or changed, is no
    // trash to fill, and when emptying the user hears of it rather than of an empty trash.
    {kLinkedTrash, ENOENT, kPass, EACCES},
    {kLinkedTrash, ENOTDIR, kPass, EACCES},
    {kLinkedTrash, ELOOP, kPass, EACCES},
    {kLinkedTrash, EACCES, kPass, EACCES},
    {kLinkedTrash, EPERM, kPass, EACCES},
    {kLinkedTrash, Finding::kNotOurs, kPass, EACCES},
    {kLinkedTrash, Finding::kWritableByOthers, kPass, EACCES},
};

}  // namespace

int errno_to_report(Purpose purpose, Place place, Cause cause) {
  for (const Rule& rule : kRules) {
    if (rule.place != place || rule.cause.code() != cause.code()) continue;
    const int answer = purpose == Purpose::kTrashing ? rule.when_trashing : rule.when_emptying;
    return answer == kItsOwn ? cause.code() : answer;
  }
  // Every finding has its rule where it can be found; one that had none would still be
  // reported, never passed over.
  return cause.code() > 0 ? cause.code() : EACCES;
}

}  // namespace trash
