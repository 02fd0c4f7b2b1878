#include "platform/posix/portal/sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/trash/owned_fd.h"
#include "platform/posix/trash/retrying.h"

namespace portal {
namespace {

// A snap.yaml is a few kilobytes; the confinement line is never past this.
constexpr std::size_t kMaxSnapYamlBytes = 1 << 20;

bool read_small_file(const std::string& path, std::string* content) {
  trash::OwnedFd file(
      trash::retrying([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); }));
  if (!file.is_open()) return false;
  char buffer[4096];
  while (content->size() < kMaxSnapYamlBytes) {
    const ssize_t n = trash::retrying([&] { return ::read(file.get(), buffer, sizeof buffer); });
    if (n < 0) return false;
    if (n == 0) break;
    content->append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Whether the snap at snap_dir is confined: a "confinement:" line at the start of a line of its
// meta/snap.yaml names anything but "classic" (snapd writes the key at the top level). A
// file that cannot be read means no snap.
bool snap_is_confined(const char* snap_dir) {
  std::string yaml;
  if (!read_small_file(std::string(snap_dir) + "/meta/snap.yaml", &yaml)) return false;
  constexpr std::string_view kKey = "confinement:";
  std::string_view rest = yaml;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.substr(0, kKey.size()) == kKey) return trim(line.substr(kKey.size())) != "classic";
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return true;  // no line at all: not a classic snap
}

}  // namespace

bool should_use_portal(const SandboxSigns& signs) {
  struct stat info;
  if (::stat(signs.flatpak_info, &info) == 0) return true;
  if (signs.snap != nullptr && snap_is_confined(signs.snap)) return true;
  return signs.use_portals != nullptr && signs.use_portals[0] == '1';
}

bool this_process_should_use_portal() {
  SandboxSigns signs;
  signs.snap = std::getenv("SNAP");
  signs.use_portals = std::getenv("GIO_USE_PORTALS");
  return should_use_portal(signs);
}

}  // namespace portal
