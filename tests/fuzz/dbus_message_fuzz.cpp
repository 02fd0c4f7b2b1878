// Fuzzes the portal client's D-Bus reader, which reads whatever the session bus sends: any bytes
// are read within their bounds, a message is judged the same whole or cut short (the socket
// hands it over in pieces), and a method call written by the client reads back as written.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/portal/dbus_message.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// What the bus may send: read from the start, and read again alone and cut short.
void read_as_received(std::string_view data) {
  portal::Message message;
  std::size_t length = 0;
  const portal::ParseResult result = portal::parse_message(data, &message, &length);
  std::uint32_t value = 0;
  if (result != portal::ParseResult::kMessage) return;
  check(length >= 16 && length <= data.size() && length % 8 == message.body.size() % 8);
  portal::read_uint32_body(message, &value);
  portal::Message alone;
  std::size_t alone_length = 0;
  check(portal::parse_message(data.substr(0, length), &alone, &alone_length) ==
        portal::ParseResult::kMessage);
  check(alone_length == length && alone.serial == message.serial &&
        alone.reply_serial == message.reply_serial && alone.body == message.body &&
        alone.signature == message.signature && alone.error_name == message.error_name);
  for (const std::size_t cut : {length - 1, length / 2, std::size_t{16}, std::size_t{15}}) {
    if (cut >= length) continue;
    check(portal::parse_message(data.substr(0, cut), &alone, &alone_length) ==
          portal::ParseResult::kNeedMore);
  }
}

// Takes a piece of up to `most` bytes, its length from the first byte left.
std::string_view take(std::string_view* rest, std::size_t most) {
  if (rest->empty()) return {};
  const std::size_t size = std::min<std::size_t>(static_cast<unsigned char>((*rest)[0]), most);
  rest->remove_prefix(1);
  const std::string_view piece = rest->substr(0, size);
  rest->remove_prefix(piece.size());
  return piece;
}

// A method call made of the input's pieces is read back as it was written.
void write_and_read(std::string_view data) {
  std::string_view rest = data;
  const std::string_view path = take(&rest, 255);
  const std::string_view interface = take(&rest, 255);
  const std::string_view member = take(&rest, 255);
  const std::string_view signature = take(&rest, 255);
  const std::string body(rest);
  const std::uint32_t serial = static_cast<std::uint32_t>(data.size()) + 1;
  const std::string bytes = portal::marshal_method_call({.destination = "org.example.Peer",
                                                         .path = path,
                                                         .interface = interface,
                                                         .member = member,
                                                         .signature = signature,
                                                         .body = body,
                                                         .unix_fds = serial % 2},
                                                        serial);
  portal::Message message;
  std::size_t length = 0;
  check(portal::parse_message(bytes, &message, &length) == portal::ParseResult::kMessage);
  check(length == bytes.size());
  check(message.type == portal::MessageType::kMethodCall && message.serial == serial &&
        message.reply_serial == 0 && message.signature == signature && message.body == body);
  read_as_received(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  read_as_received(bytes);
  write_and_read(bytes);
  return 0;
}
