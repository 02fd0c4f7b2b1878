// A client connection to the session bus: authenticated as this user, able to pass file
// descriptors, registered with Hello, then one method call at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/portal/bus_address.h"
#include "platform/posix/portal/dbus_message.h"
#include "platform/posix/trash/owned_fd.h"

namespace portal {

enum class BusStatus {
  kOk,
  kUnreachable,  // no bus at the addresses, it refused us or fd passing, or it hung up
  kTimeout,      // no answer in time
};

class BusConnection {
 public:
  // How long to wait for an answer, as the desktop's own D-Bus libraries wait for one.
  static constexpr int kDefaultTimeoutMs = 25000;

  explicit BusConnection(int timeout_ms = kDefaultTimeoutMs) : timeout_ms_(timeout_ms) {}

  // Connects to the first address that accepts, authenticates with EXTERNAL, agrees on passing
  // descriptors, and waits for the reply to Hello.
  BusStatus open(const std::vector<BusAddress>& addresses);

  // Sends call, with fd passed alongside when it is not -1 (the descriptor may be closed as soon
  // as this returns), and gives the serial its reply will carry.
  BusStatus send_call(const MethodCall& call, int fd, std::uint32_t* serial);

  // When an answer awaited from now on is late.
  std::int64_t answer_deadline() const;

  // Waits until deadline_ms at most for the next method return or error, whichever call it
  // answers, skipping every other message (signals, such as NameAcquired after Hello).
  BusStatus next_reply(std::int64_t deadline_ms, Message* reply);

 private:
  BusStatus authenticate(std::int64_t deadline_ms);
  // Sends one line of the authentication protocol and reads the bus's answer line.
  BusStatus ask(const std::string& line, std::string* answer, std::int64_t deadline_ms);
  BusStatus read_line(std::string* line, std::int64_t deadline_ms);
  BusStatus fail(int errno_value);

  int timeout_ms_;
  trash::OwnedFd socket_;
  std::string input_;
  std::uint32_t next_serial_ = 1;
};

}  // namespace portal
