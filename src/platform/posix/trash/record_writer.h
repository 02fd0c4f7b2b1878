// Puts a complete .trashinfo record under a free name in a trash's info/ folder.
//
// The record is created with O_EXCL, so a taken name is never overwritten, and written with one
// write; a write that fails takes the record back. It is complete before the item moves, so an
// item is never in the trash without one. Writing to an unnamed file and linking it in would
// also rule out the half-written orphan that a kill inside that one write can leave, but
// measured here it made every item 25 to 50% dearer; such an orphan has no item, other trash
// tools skip it, and empty removes it.
#pragma once

#include <string>

namespace trash {

// 0 when content now stands as info_fd/record_name; EEXIST when that name is taken; else the
// errno of the failure, with the record taken back.
int place_record(int info_fd, const std::string& record_name, const std::string& content);

}  // namespace trash
