#include "platform/posix/portal/trash_portal.h"

#include <string_view>
#include <utility>

#include "platform/posix/portal/item_descriptor.h"

namespace portal {
namespace {

PortalResult result_of(BusStatus status) {
  return status == BusStatus::kTimeout ? PortalResult::kTimeout : PortalResult::kNoBus;
}

// What an error reply says: the bus's own errors tell a missing portal, a timeout and a lost
// connection apart; any other error comes from the portal refusing the call.
PortalResult result_of_error(std::string_view name) {
  constexpr std::string_view kBus = "org.freedesktop.DBus.Error.";
  if (name.substr(0, kBus.size()) != kBus) return PortalResult::kRefused;
  name.remove_prefix(kBus.size());
  if (name == "ServiceUnknown" || name == "NameHasNoOwner" || name == "UnknownMethod" ||
      name == "UnknownInterface" || name == "UnknownObject" || name.substr(0, 6) == "Spawn.") {
    return PortalResult::kNoPortal;
  }
  if (name == "NoReply" || name == "Timeout" || name == "TimedOut") return PortalResult::kTimeout;
  if (name == "Disconnected") return PortalResult::kNoBus;
  return PortalResult::kRefused;
}

PortalResult result_of_reply(const Message& reply, bool folder) {
  if (reply.type == MessageType::kError) return result_of_error(reply.error_name);
  std::uint32_t answer = 0;
  if (read_uint32_body(reply, &answer) && answer == 1) return PortalResult::kTrashed;
  return folder ? PortalResult::kFolderRefused : PortalResult::kRefused;
}

}  // namespace

TrashPortal::TrashPortal(std::vector<BusAddress> addresses, int timeout_ms)
    : addresses_(std::move(addresses)), bus_(timeout_ms) {}

PortalOutcome TrashPortal::trash(const std::string& path, bool must_be_folder) {
  const ItemDescriptor item = open_item(path, must_be_folder);
  switch (item.verdict) {
    case OpenVerdict::kOpened:
      break;
    case OpenVerdict::kSymbolicLink:
      return {PortalResult::kSymbolicLink};
    case OpenVerdict::kReadOnly:
      return {PortalResult::kReadOnly};
    case OpenVerdict::kFailed:
      return {PortalResult::kFailed, item.errno_value};
  }
  if (bus_failure_ != PortalResult::kTrashed) return {bus_failure_};
  if (!connected_) {
    if (const BusStatus status = bus_.open(addresses_); status != BusStatus::kOk) {
      bus_failure_ = result_of(status);
      return {bus_failure_};
    }
    connected_ = true;
  }

  const std::string body = marshal_uint32(0);  // the handle: index 0 of the descriptors sent
  Message reply;
  const BusStatus status = bus_.call({.destination = "org.freedesktop.portal.Desktop",
                                      .path = "/org/freedesktop/portal/desktop",
                                      .interface = "org.freedesktop.portal.Trash",
                                      .member = "TrashFile",
                                      .signature = "h",
                                      .body = body,
                                      .unix_fds = 1},
                                     item.fd.get(), &reply);
  if (status != BusStatus::kOk) {
    bus_failure_ = result_of(status);
    return {bus_failure_};
  }
  return {result_of_reply(reply, item.folder)};
}

}  // namespace portal
