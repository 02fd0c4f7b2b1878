/*
 * Runs the client side of a session bus connection. open connects, sends the text handshake
 * (EXTERNAL, then NEGOTIATE_UNIX_FD), sends BEGIN with Hello and waits for Hello's return. After
 * that, send_call and next_reply exchange binary messages. input_ is the one receive buffer: lines
 * and messages are cut from its front, and whatever follows them stays for the next reader. Every
 * send or receive error goes through fail, which closes the socket, so later calls answer
 * kUnreachable.
 */
#include "platform/posix/portal/bus_connection.h"

#include <unistd.h>

#include <cerrno>

#include "platform/posix/portal/bus_socket.h"

namespace portal {
namespace {

// The authentication protocol's lines end in CR LF and are short; anything longer is not it.
constexpr std::size_t kMaxLineBytes = 16384;

// Each byte becomes two lowercase hex digits. The text "1000" becomes "31303030".
std::string hex_of(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

bool starts_with(const std::string& text, const char* prefix) {
  // rfind starting at 0 can only match at the very front.
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Only ETIMEDOUT maps to kTimeout; every other errno maps to kUnreachable. Either way the socket
// is closed.
BusStatus BusConnection::fail(int errno_value) {
  socket_.reset();
  return errno_value == ETIMEDOUT ? BusStatus::kTimeout : BusStatus::kUnreachable;
}

BusStatus BusConnection::open(const std::vector<BusAddress>& addresses) {
  // One deadline covers the whole handshake and the wait for Hello's reply.
  const std::int64_t deadline_ms = monotonic_ms() + timeout_ms_;
  // A connect failure gives kUnreachable whatever its errno, and socket_ stays unset.
  if (connect_bus(addresses, &socket_) != 0) return BusStatus::kUnreachable;
  if (const BusStatus status = authenticate(deadline_ms); status != BusStatus::kOk) return status;

  // On a new connection, Hello takes serial 1.
  const std::uint32_t serial = next_serial_++;
  const std::string hello = marshal_method_call({.destination = "org.freedesktop.DBus",
                                                 .path = "/org/freedesktop/DBus",
                                                 .interface = "org.freedesktop.DBus",
                                                 .member = "Hello",
                                                 .signature = "",
                                                 .body = "",
                                                 .unix_fds = 0},
                                                serial);
  // Messages may follow BEGIN at once.
  if (const int errno_value = send_all(socket_.get(), "BEGIN\r\n" + hello); errno_value != 0) {
    return fail(errno_value);
  }
  // The bus may send signals before the reply; next_reply skips them.
  Message reply;
  if (const BusStatus status = next_reply(deadline_ms, &reply); status != BusStatus::kOk) {
    return status;
  }
  // Nothing else has been sent yet, so this can only answer Hello.
  return reply.reply_serial == serial && reply.type == MessageType::kMethodReturn ? BusStatus::kOk
                                                                                  : fail(EPROTO);
}

BusStatus BusConnection::authenticate(std::int64_t deadline_ms) {
  // A zero byte first (where credentials would travel on some systems), then EXTERNAL with
  // our user id: the bus compares it with the socket's peer credentials.
  std::string answer;
  const std::string auth =
      std::string(1, '\0') + "AUTH EXTERNAL " + hex_of(std::to_string(::geteuid())) + "\r\n";
  // The zero byte goes in the same write as the AUTH line.
  if (const BusStatus status = ask(auth, &answer, deadline_ms); status != BusStatus::kOk) {
    return status;
  }
  // A refusal is reported as kUnreachable through fail(EACCES).
  if (!starts_with(answer, "OK ")) return fail(EACCES);  // REJECTED, ERROR, or nonsense
  // The answer is read with the same deadline, from whatever input_ still holds after the OK line.
  if (const BusStatus status = ask("NEGOTIATE_UNIX_FD\r\n", &answer, deadline_ms);
      status != BusStatus::kOk) {
    return status;
  }
  // Without descriptor passing there is no way to name a file to the portal.
  return answer == "AGREE_UNIX_FD" ? BusStatus::kOk : fail(EOPNOTSUPP);
}

BusStatus BusConnection::ask(const std::string& line, std::string* answer,
                             std::int64_t deadline_ms) {
  if (const int errno_value = send_all(socket_.get(), line); errno_value != 0) {
    return fail(errno_value);
  }
  return read_line(answer, deadline_ms);
}

// Cuts one CR LF line from the front of input_. With input_ "OK 1234\r\nAG", line becomes "OK
// 1234" and "AG" is kept.
BusStatus BusConnection::read_line(std::string* line, std::int64_t deadline_ms) {
  for (;;) {
    const std::size_t end = input_.find("\r\n");
    if (end != std::string::npos) {
      line->assign(input_, 0, end);
      input_.erase(0, end + 2);
      return BusStatus::kOk;
    }
    // The limit is checked before each receive, so the buffer can grow past it by one receive
    // before being refused.
    if (input_.size() > kMaxLineBytes) return fail(EPROTO);
    if (const int errno_value = receive_some(socket_.get(), &input_, deadline_ms);
        errno_value != 0) {
      return fail(errno_value);
    }
  }
}

// The timeout is counted from the moment of this call, not from open.
std::int64_t BusConnection::answer_deadline() const {
  return monotonic_ms() + timeout_ms_;
}

BusStatus BusConnection::next_reply(std::int64_t deadline_ms, Message* reply) {
  // Once fail has closed the socket, nothing more is read.
  if (!socket_.is_open()) return BusStatus::kUnreachable;
  for (;;) {
    std::size_t length = 0;
    switch (parse_message(input_, reply, &length)) {
      case ParseResult::kMalformed:
        return fail(EPROTO);
      case ParseResult::kMessage:
        input_.erase(0, length);
        // Method calls, and returns that carry no reply serial, are dropped like signals.
        if (reply->reply_serial != 0 &&
            (reply->type == MessageType::kMethodReturn || reply->type == MessageType::kError)) {
          return BusStatus::kOk;
        }
        continue;  // a signal, or a message of a type this client does not know
      // An incomplete message leaves input_ as it is, and more bytes are received.
      case ParseResult::kNeedMore:
        break;
    }
    if (const int errno_value = receive_some(socket_.get(), &input_, deadline_ms);
        errno_value != 0) {
      return fail(errno_value);
    }
  }
}

// The serial is used up even if the send then fails.
BusStatus BusConnection::send_call(const MethodCall& call, int fd, std::uint32_t* serial) {
  if (!socket_.is_open()) return BusStatus::kUnreachable;
  *serial = next_serial_++;
  if (const int errno_value = send_all(socket_.get(), marshal_method_call(call, *serial), fd);
      errno_value != 0) {
    return fail(errno_value);
  }
  return BusStatus::kOk;
}

}  // namespace portal
