// Trashing through the desktop's Trash portal (org.freedesktop.portal.Trash on the session
// bus): the portal, outside any sandbox, moves the item into the user's real trash. It answers
// only 1 (trashed) or 0 (not trashed), with no reason.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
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

// The outcome for the item numbered `item` when it was handed over.
struct PortalAnswer {
  std::size_t item;
  PortalOutcome outcome;
};

// Hands items to the portal one TrashFile call each. Up to kMaxInFlight calls of files are
// outstanding at once, so the portal is never idle waiting for the next; the order stays as if
// each item were trashed after the one before it: a folder is sent only when every earlier call
// is answered and its own answer comes before the next item is opened, and a file already in
// flight under another name waits for that call.
class TrashPortal {
 public:
  static constexpr std::size_t kMaxInFlight = 32;

  explicit TrashPortal(std::vector<BusAddress> addresses,
                       int timeout_ms = BusConnection::kDefaultTimeoutMs);

  // Hands over item number `item` at path (no trailing slash; must_be_folder when one was
  // written). Appends to *answers whatever became known: this item's outcome when it needs no
  // call (it cannot be opened, or the bus failed before), and the outcomes of earlier items
  // whose answers arrived meanwhile. The bus is connected for the first item that can be opened;
  // once the bus has failed, every later item gets the same answer without another attempt.
  void trash(std::size_t item, const std::string& path, bool must_be_folder,
             std::vector<PortalAnswer>* answers);

  // Waits for the answers of every call still outstanding and appends them.
  void finish(std::vector<PortalAnswer>* answers);

 private:
  struct Call {
    std::uint32_t serial;
    std::size_t item;
    bool folder;
    dev_t device;
    ino_t inode;
  };

  // Connects for the first call; false once the bus has failed (bus_failure_ says how).
  bool bus_ready();
  // Sends the call for the item opened as fd, and keeps it as outstanding.
  void send(Call call, int fd, std::vector<PortalAnswer>* answers);
  // Waits for one answer, or fails every outstanding call when the bus fails.
  void await_one(std::vector<PortalAnswer>* answers);
  void fail_bus(PortalResult failure, std::vector<PortalAnswer>* answers);
  bool in_flight(dev_t device, ino_t inode) const;

  std::vector<BusAddress> addresses_;
  BusConnection bus_;
  bool connected_ = false;
  PortalResult bus_failure_ = PortalResult::kTrashed;  // kTrashed: none yet
  std::vector<Call> calls_;                            // outstanding, oldest first
};

}  // namespace portal
