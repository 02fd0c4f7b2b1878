// Trashing through the desktop's Trash portal (org.freedesktop.portal.Trash on the session
// bus): the portal, outside any sandbox, moves the item into the user's real trash. It answers
// only 1 (trashed) or 0 (not trashed), with no reason.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/portal/bus_address.h"
#include "platform/posix/portal/bus_connection.h"

namespace portal {

enum class PortalResult {
  kTrashed,
  kRefused,        // the portal answered 0 for a file, or the call failed with an error
  kFolderRefused,  // the portal answered 0 for a folder (newer portals take only files)
  kNoPortal,       // nothing on the bus offers the Trash portal
  kNoBus,          // the session bus cannot be reached or used
  kTimeout,        // the bus or the portal did not answer in time
  kSymbolicLink,   // a link: a descriptor cannot name it, so the portal cannot take it
  kReadOnly,       // a file this user may not open for reading and writing
  kFailed,         // the item could not be opened; errno_value says why
};

struct PortalOutcome {
  PortalResult result = PortalResult::kFailed;
  int errno_value = 0;  // set for kFailed
};

class TrashPortal {
 public:
  explicit TrashPortal(std::vector<BusAddress> addresses,
                       int timeout_ms = BusConnection::kDefaultTimeoutMs);

  // One TrashFile call for the item at path (no trailing slash; must_be_folder when one was
  // written). The bus is connected for the first item that could be opened; once the bus has
  // failed, every later item gets the same answer without another attempt.
  PortalOutcome trash(const std::string& path, bool must_be_folder);

 private:
  std::vector<BusAddress> addresses_;
  BusConnection bus_;
  bool connected_ = false;
  PortalResult bus_failure_ = PortalResult::kTrashed;  // kTrashed: none yet
};

}  // namespace portal
