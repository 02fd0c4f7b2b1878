// The D-Bus wire format, as far as a client calling one method needs it: writing a method call,
// and reading any message the bus sends back (its type, serials, error name, signature, body).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace portal {

enum class MessageType : std::uint8_t {
  kMethodCall = 1,
  kMethodReturn = 2,
  kError = 3,
  kSignal = 4,
};

struct MethodCall {
  std::string_view destination;
  std::string_view path;
  std::string_view interface;
  std::string_view member;
  std::string_view signature;  // of the body; empty for none
  std::string_view body;       // already marshalled, starting 8-aligned
  std::uint32_t unix_fds = 0;  // descriptors sent alongside the message
};

// The message's bytes in this machine's byte order.
std::string marshal_method_call(const MethodCall& call, std::uint32_t serial);

// A uint32 as a body holds it (signature "u" or "h"), in this machine's byte order.
std::string marshal_uint32(std::uint32_t value);

struct Message {
  MessageType type = MessageType::kSignal;
  std::uint32_t serial = 0;
  std::uint32_t reply_serial = 0;  // 0 when the message answers no call
  std::string error_name;
  std::string signature;
  bool big_endian = false;
  std::string body;
};

enum class ParseResult {
  kMessage,    // *message holds the first message, *length its size in bytes
  kNeedMore,   // data holds only the start of a message
  kMalformed,  // not a D-Bus message: the connection cannot go on
};

// Reads the message at the start of data.
ParseResult parse_message(std::string_view data, Message* message, std::size_t* length);

// The value of a body whose signature is "u"; false for any other body.
bool read_uint32_body(const Message& message, std::uint32_t* value);

}  // namespace portal
