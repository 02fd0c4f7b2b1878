#include "support/desktop_session.h"

#include <unistd.h>

#include <algorithm>

std::vector<std::string> as_nobody() {
  const std::string id = std::to_string(kNobody);
  return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
}

std::vector<std::string> as_unprivileged_user() {
  if (::geteuid() != 0) return {};
  std::vector<std::string> argv = {"unshare", "--mount", "--propagation", "private", "--"};
  const std::vector<std::string> user = as_nobody();
  argv.insert(argv.end(), user.begin(), user.end());
  return argv;
}

std::vector<std::string> in_private_session(const std::vector<std::string>& command,
                                            const std::string& config) {
  std::vector<std::string> argv = as_unprivileged_user();
  argv.push_back("dbus-run-session");
  if (!config.empty()) argv.push_back("--config-file=" + config);
  argv.push_back("--");
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

std::vector<std::string> gio_trash_paths(const std::string& listing) {
  std::vector<std::string> paths;
  const std::string key = "trash::orig-path=";
  for (std::size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at)) {
    at += key.size();
    const std::string escaped = listing.substr(at, listing.find('\n', at) - at);
    std::string path;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped.compare(i, 2, "\\x") == 0 && i + 3 < escaped.size()) {
        path += static_cast<char>(std::stoi(escaped.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        path += escaped[i];
      }
    }
    paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}
