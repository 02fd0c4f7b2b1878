// Running the desktop's own programs the way a test needs them: as an unprivileged user when the
// test runs as root (root may open what users may not, and a desktop never runs as root), and on
// a private session bus from dbus-run-session, where they are started on demand.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The unprivileged user for runs started as root.
inline constexpr uid_t kNobody = 65534;

// The start of a command line that runs the rest as kNobody (setpriv, as root only).
std::vector<std::string> as_nobody();

// The start of a command line that runs the rest as kNobody, in a mount namespace of its own
// (what the programs mount, such as the document portal's FUSE file system, stays there); empty
// when this process is not root.
std::vector<std::string> as_unprivileged_user();

// A command line that runs command as above, on a private session bus with the given bus
// configuration, or with the standard session one, which starts the desktop's services.
std::vector<std::string> in_private_session(const std::vector<std::string>& command,
                                            const std::string& config = "");

// The original paths in the output of `gio list --attributes=trash::orig-path trash://`,
// sorted. gio escapes a byte outside printable ASCII, and a backslash, as \xNN.
std::vector<std::string> gio_trash_paths(const std::string& listing);
