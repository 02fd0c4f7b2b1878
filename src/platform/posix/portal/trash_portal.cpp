#include "platform/posix/portal/trash_portal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

PortalOutcome outcome_of(const ItemDescriptor& item) {
  switch (item.verdict) {
    case OpenVerdict::kSymbolicLink:
      return {PortalResult::kSymbolicLink};
    case OpenVerdict::kReadOnly:
      return {PortalResult::kReadOnly};
    case OpenVerdict::kOpened:
    case OpenVerdict::kFailed:
      break;
  }
  return {PortalResult::kFailed, item.errno_value};
}

}  // namespace

TrashPortal::TrashPortal(std::vector<BusAddress> addresses, int timeout_ms)
    : addresses_(std::move(addresses)), bus_(timeout_ms) {}

void TrashPortal::trash(std::size_t item, const std::string& path, bool must_be_folder,
                        std::vector<PortalAnswer>* answers) {
  const ItemDescriptor opened = open_item(path, must_be_folder);
  if (opened.verdict != OpenVerdict::kOpened) {
    answers->push_back({item, outcome_of(opened)});
    return;
  }
  struct stat info;
  if (::fstat(opened.fd.get(), &info) != 0) {
    answers->push_back({item, {PortalResult::kFailed, errno}});
    return;
  }
  // A folder may hold files still in flight, and a file may be one in flight under another
  // name: the item is looked for again once they are gone, as it would be after them.
  if (!calls_.empty() && (opened.folder || in_flight(info.st_dev, info.st_ino))) {
    finish(answers);
    return trash(item, path, must_be_folder, answers);
  }
  while (calls_.size() >= kMaxInFlight) await_one(answers);
  if (!bus_ready()) {
    answers->push_back({item, {bus_failure_}});
    return;
  }
  send(Call{0, item, opened.folder, info.st_dev, info.st_ino}, opened.fd.get(), answers);
  // The folder may hold items further down the list: they are looked for once it is gone.
  if (opened.folder) finish(answers);
}

bool TrashPortal::bus_ready() {
  if (bus_failure_ == PortalResult::kTrashed && !connected_) {
    const BusStatus status = bus_.open(addresses_);
    connected_ = status == BusStatus::kOk;
    if (!connected_) bus_failure_ = result_of(status);
  }
  return bus_failure_ == PortalResult::kTrashed;
}

void TrashPortal::send(Call call, int fd, std::vector<PortalAnswer>* answers) {
  const std::string body = marshal_uint32(0);  // the handle: index 0 of the descriptors sent
  const BusStatus status = bus_.send_call({.destination = "org.freedesktop.portal.Desktop",
                                           .path = "/org/freedesktop/portal/desktop",
                                           .interface = "org.freedesktop.portal.Trash",
                                           .member = "TrashFile",
                                           .signature = "h",
                                           .body = body,
                                           .unix_fds = 1},
                                          fd, &call.serial);
  if (status != BusStatus::kOk) {
    answers->push_back({call.item, {result_of(status)}});
    fail_bus(result_of(status), answers);
    return;
  }
  calls_.push_back(call);
}

void TrashPortal::finish(std::vector<PortalAnswer>* answers) {
  while (!calls_.empty()) await_one(answers);
}

void TrashPortal::await_one(std::vector<PortalAnswer>* answers) {
  // An answer to nothing outstanding is no answer: the time to wait runs on.
  const std::int64_t deadline_ms = bus_.answer_deadline();
  for (;;) {
    Message reply;
    const BusStatus status = bus_.next_reply(deadline_ms, &reply);
    if (status != BusStatus::kOk) {
      fail_bus(result_of(status), answers);
      return;
    }
    const auto answered = std::find_if(calls_.begin(), calls_.end(), [&](const Call& call) {
      return call.serial == reply.reply_serial;
    });
    if (answered == calls_.end()) continue;
    answers->push_back({answered->item, {result_of_reply(reply, answered->folder)}});
    calls_.erase(answered);
    return;
  }
}

void TrashPortal::fail_bus(PortalResult failure, std::vector<PortalAnswer>* answers) {
  bus_failure_ = failure;
  for (const Call& call : calls_) answers->push_back({call.item, {failure}});
  calls_.clear();
}

bool TrashPortal::in_flight(dev_t device, ino_t inode) const {
  return std::any_of(calls_.begin(), calls_.end(), [&](const Call& call) {
    return call.device == device && call.inode == inode;
  });
}

}  // namespace portal
