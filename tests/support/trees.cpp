/*
 * Builds and removes folder trees of any depth: building descends through descriptors one folder
 * at a time, and removal is left to rm.
 */
#include "support/trees.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/process.h"

bool make_deep_tree(const std::string& path, int depth) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Each level's descriptor is closed once the next is open; a failed mkdirat or openat gives -1
  // and ends the loop.
  for (int level = 0; fd >= 0 && level < depth; ++level) {
    const int below =
        ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(fd);
    fd = below;
  }
  if (fd < 0) return false;
  const int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ::close(fd);
  return leaf >= 0 && ::close(leaf) == 0;
}

void remove_tree(const std::string& path) {
  // rm walks any depth with a bounded number of descriptors.
  run_process({"rm", "-rf", "--", path}, {"PATH=/usr/bin:/bin"});
}
