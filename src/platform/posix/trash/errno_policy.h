// What a failed call, or something found, means on the way to a trash: one function with one
// table answers it for every place the trash code looks, for each purpose it looks for.
#pragma once

namespace trash {

// What a trash is opened for. Trashing makes what is missing and passes over any trash that
// cannot take an item; emptying makes nothing, and reports a trash of the user's that is broken
// rather than passing it over as if it held nothing.
enum class Purpose { kTrashing, kEmptying };

// Where, on the way to a trash, a call failed or something was found.
enum class Place {
  kDataHome,         // the data home, or a folder on the way to it
  kMountTop,         // a mount point, or the shared .Trash at its top
  kTrashFolder,      // the trash folder: $data_home/Trash, $top/.Trash/$uid or $top/.Trash-$uid
  kTrashPart,        // the trash folder's files/ or info/
  kHeldFolder,       // a folder already open, or a folder of the user's that refused to open
  kHomeTrashLookup,  // looking for where the home trash is, or would be made, opening nothing
  kLinkedTrash,      // a home trash that is a symbolic link: the data home holding it, the folder
                     // it leads to
};

// What was found where no call failed. Negative, so never mistaken for an errno value.
enum class Finding : int {
  kNotOurs = -1,           // not a folder, or another user's
  kWritableByOthers = -2,  // the user's, but group or others may put things in it
  kOnAnotherMount = -3,    // files/ or info/ on another mount than its trash folder
  kNotSticky = -4,         // a shared .Trash without the sticky bit (or whose mode is unknown)
};

// The errno value of a failed call, or a finding.
class Cause {
 public:
  // Implicit, so that a call's errno and a finding are passed alike.
  constexpr Cause(int errno_value) : code_(errno_value) {}
  constexpr Cause(Finding finding) : code_(static_cast<int>(finding)) {}
  constexpr int code() const { return code_; }

 private:
  int code_;
};

// What cause means for purpose at place: 0 when there is simply no trash of the user's there,
// to pass over quietly (or, for a part when emptying, a part that holds nothing); else the errno
// to report: the call's own, EACCES for a broken trash of the user's, or EXDEV for one with
// another file system mounted inside.
int errno_to_report(Purpose purpose, Place place, Cause cause);

}  // namespace trash
