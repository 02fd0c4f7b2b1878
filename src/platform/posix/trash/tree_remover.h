// Removing an entry of a trash with everything below it, through descriptors only: each folder
// is opened with O_NOFOLLOW, checked to be on the trash's own mount, and its entries are removed
// relative to it, so a folder swapped for a symbolic link while this runs is never followed, and
// a folder on another mount (something mounted inside the trash) is never entered.
//
// A tree of any depth goes with a constant number of descriptors and a constant stack. The walk
// holds only the folder it is in: it goes down by name, and climbs back through "..", checking
// that it arrived in the folder it left (device and inode); a folder moved meanwhile stops the
// walk. Per level it remembers only that identity and where to go on reading.
#pragma once

#include "platform/posix/trash/directory_reader.h"
#include "platform/posix/trash/tree_steps.h"

namespace trash {

class TreeRemover {
 public:
  TreeRemover() : reader_(-1) {}

  // Removes the entry name of parent (type: its DT_* value, DT_UNKNOWN when not known; one
  // expected to be a file, DT_REG, costs one unlink when it is one and still goes when it is a
  // folder) with everything below it, never leaving bounds. 0 once this call removed it; ENOENT
  // when someone else removed it first; else the first errno of what was kept.
  int remove(int parent, const char* name, unsigned char type, const MountPlace& bounds);

 private:
  DirectoryReader reader_;  // one buffer, for whichever folder a walk is in
};

}  // namespace trash
