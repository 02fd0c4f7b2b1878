// Records whose item is gone: left by a run that was stopped between its two steps, or by
// another tool. Not removed while a trash run of ours is at work in the trash (see
// record_lock.h), not when young enough to belong to another tool's run that is about to move
// its item in, and not for long: a trash run waiting to start waits for this.
#pragma once

#include <cstddef>

#include "platform/posix/trash/trash_location.h"
#include "platform/posix/trash/tree_remover.h"

namespace trash {

// Removes the orphan records of trash (its info/ open, files/ perhaps not) and adds how many
// went to *removed. A record's age is judged by the file system's own clock, which dated it: a
// network file system's server may be minutes away from this machine's clock. A folder where a
// record should be is junk that no tool wrote as a record: it goes whatever its age, through
// remover, as safely as any tree in the trash. 0, or the first errno of what stayed.
int remove_orphan_records(const TrashDir& trash, TreeRemover* remover, std::size_t* removed);

}  // namespace trash
