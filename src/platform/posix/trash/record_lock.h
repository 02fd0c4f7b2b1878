// Who may remove a record, and when.
//
// A trash run writes an item's record first and renames the item in afterwards, so for a moment
// each record it writes has no item; an empty run must not take such a record for an orphan.
// And an empty run removes an item and then, by name, its record; in between, no other run may
// remove that record and let a new one take its name.
//
// So every run that works in a trash holds a shared lock on its info/ folder while it works: a
// trash run from before its first record to its end, an empty run while it removes items and
// their records. Orphans are removed only under the exclusive lock, which an empty run tries
// for without waiting and holds for a short sweep at most, so that a trash run waiting to start
// never waits long: orphans are left by a run that was stopped, and are never urgent.
#pragma once

namespace trash {

// Takes the shared lock on info_fd (an info/ folder), held until the descriptor is closed. While
// an empty run holds the exclusive lock it waits, a few seconds at most: only something else
// (a program of another user who may open the folder, say) holds it longer, and then the trash
// is busy: EBUSY. On a file system without locks the run goes on (0), and no run there ever
// removes orphans.
int hold_records(int info_fd);

// Turns the lock held on info_fd into the exclusive one, if no other run holds one. While true,
// every record in that info/ folder without its item is an orphan, or a record another tool is
// writing right now.
bool claim_orphans(int info_fd);

}  // namespace trash
