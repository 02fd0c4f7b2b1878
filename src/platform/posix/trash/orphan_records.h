// Records whose item is gone: left by a run that was stopped between its two steps, or by
// another tool. Not removed while a trash run of ours is at work in the trash (see
// record_lock.h), not when young enough to belong to another tool's run that is about to move
// its item in, and not for long: a trash run waiting to start waits for this.
#pragma once

#include <cstddef>
#include <ctime>

#include "platform/posix/trash/trash_location.h"

namespace trash {

// Removes the orphan records of trash (its info/ open, files/ perhaps not), judging their age at
// started, and adds how many went to *removed. 0, or the first errno of a record that stayed.
int remove_orphan_records(const TrashDir& trash, std::time_t started, std::size_t* removed);

}  // namespace trash
