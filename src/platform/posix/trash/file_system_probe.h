// What a file system does with what it is given, learned from a file made in a folder of the
// user's and removed at once: whether it keeps a file's mode (the FUSE drivers of NTFS and exFAT,
// and FAT, show every file with the mode the mount sets, since the disk keeps none), and what its
// clock says now (a network file system's server dates files by its own clock, not this one's).
#pragma once

#include <ctime>

namespace trash {

struct ProbeReading {
  bool keeps_modes;  // a file made 0600 reads back with no permission for group or others
  std::time_t now;   // the file's modification time: the file system's clock
};

// Makes the probe file in folder (open, and the user's), reads it through the descriptor its
// creation gave, and removes it. 0, or the errno that kept it from being made or read.
int probe_file_system(int folder, ProbeReading* reading);

}  // namespace trash
