/*
 * Writes outgoing method calls and reads incoming messages in the D-Bus wire format. Writer
 * appends in host byte order. marshal_method_call writes a zero for the header field array's
 * length and fills it in once the fields are written. parse_message first checks the 16-byte fixed
 * header to decide whether the buffer holds a whole message, then reads the header fields with a
 * Reader set to the sender's byte order. Reader never reads out of range: it sets a flag that its
 * callers test at the end. All alignment is counted from offset 0, so data must begin at a message
 * boundary.
 */
#include "platform/posix/portal/dbus_message.h"

#include <bit>

namespace portal {
namespace {

// Tells the bus which byte order Writer's values use.
constexpr bool kBigEndianHost = std::endian::native == std::endian::big;
// The largest message the protocol allows, and the largest array (here: the header fields).
constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 27;
// The header field array must also fit this limit.
constexpr std::size_t kMaxArrayBytes = std::size_t{1} << 26;
// Four single bytes (byte order, type, flags, version), then the body length, the serial and the
// field array's length.
constexpr std::size_t kFixedHeaderBytes = 16;

// Header field codes that this file writes or reads; any other code is read and dropped.
enum HeaderField : std::uint8_t {
  kPath = 1,
  kInterface = 2,
  kMember = 3,
  kErrorName = 4,
  kReplySerial = 5,
  kDestination = 6,
  kSignature = 8,
  kUnixFds = 9,
};

// Rounds up to a multiple. align_up(13, 8) = 20 / 8 * 8 = 16, and align_up(16, 8) = 16.
constexpr std::size_t align_up(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// Appends values at their natural alignment, counted from the start of the message.
class Writer {
 public:
  explicit Writer(std::string* out) : out_(out) {}
  // Pads with zero bytes; the count is taken from the start of out_, which is why out_ must begin
  // at the message's first byte.
  void pad_to(std::size_t alignment) { out_->resize(align_up(out_->size(), alignment), '\0'); }
  void byte(std::uint8_t value) { out_->push_back(static_cast<char>(value)); }
  void uint32(std::uint32_t value) {
    pad_to(4);
    out_->append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void string(std::string_view text) {  // also an object path
    // The length does not count the closing zero, which follows the text.
    uint32(static_cast<std::uint32_t>(text.size()));
    out_->append(text);
    byte(0);
  }
  void signature(std::string_view text) {
    // Unlike a string, a signature has a one-byte length.
    byte(static_cast<std::uint8_t>(text.size()));
    out_->append(text);
    byte(0);
  }
  // One (yv) entry of the header field array, holding a string-like value.
  void field(HeaderField code, char type, std::string_view text) {
    // Each struct entry begins on an 8-byte boundary. At offset 16, field(kMember, 's', "Hello")
    // writes code 3, the signature "\1s\0" up to offset 20, the length 5 at 20, then "Hello\0",
    // ending at 30.
    pad_to(8);
    byte(code);
    signature(std::string_view(&type, 1));
    if (type == 'g') {
      signature(text);
    } else {
      string(text);
    }
  }
  // A field whose value is a uint32; here that is the count of descriptors.
  void field(HeaderField code, std::uint32_t value) {
    pad_to(8);
    byte(code);
    signature("u");
    uint32(value);
  }

 private:
  std::string* out_;
};

// Reads values at their natural alignment in either byte order; any read past the end, or a
// string without its closing zero, marks the reader failed.
class Reader {
 public:
  Reader(std::string_view data, bool big_endian) : data_(data), big_endian_(big_endian) {}
  bool failed() const { return failed_; }
  std::size_t offset() const { return offset_; }
  void seek(std::size_t offset) { offset_ = offset; }
  void skip_to(std::size_t alignment) { offset_ = align_up(offset_, alignment); }

  std::uint8_t byte() {
    // A read past the end gives 0 and sets failed_.
    if (!have(1)) return 0;
    return static_cast<std::uint8_t>(data_[offset_++]);
  }
  std::uint32_t uint32() {
    skip_to(4);
    if (!have(4)) return 0;
    std::uint32_t value = 0;
    // Builds the value byte by byte. Bytes 01 00 00 00 give 1 when little-endian and 0x01000000
    // when big-endian.
    for (int i = 0; i < 4; ++i) {
      const auto part = static_cast<std::uint8_t>(data_[offset_ + static_cast<std::size_t>(i)]);
      value |= std::uint32_t{part} << (big_endian_ ? 8 * (3 - i) : 8 * i);
    }
    offset_ += 4;
    return value;
  }
  std::string_view string() { return text(uint32()); }
  std::string_view signature() { return text(byte()); }
  // Steps over a fixed-size value of the given basic type; false for any other type.
  bool skip_fixed(char type) {
    std::size_t size = 0;
    switch (type) {
      case 'y':
        size = 1;
        break;
      case 'n':
      case 'q':
        size = 2;
        break;
      case 'b':
      case 'i':
      case 'u':
      case 'h':
        size = 4;
        break;
      case 'x':
      case 't':
      case 'd':
        size = 8;
        break;
      default:
        return false;
    }
    // Returns true even when the value runs past the end; in that case have has set failed_, which
    // the caller checks.
    skip_to(size);
    if (have(size)) offset_ += size;
    return true;
  }

 private:
  bool have(std::size_t size) {
    // Testing offset_ <= size first keeps the subtraction from wrapping after seek or skip_to has
    // gone past the end.
    if (!failed_ && offset_ <= data_.size() && data_.size() - offset_ >= size) return true;
    failed_ = true;
    return false;
  }
  std::string_view text(std::size_t length) {
    // Needs length bytes plus one more, and that extra byte must be the closing zero.
    if (failed_ || !have(length) || data_.size() - offset_ - length < 1 ||
        data_[offset_ + length] != '\0') {
      failed_ = true;
      return {};
    }
    const std::string_view value = data_.substr(offset_, length);
    offset_ += length + 1;
    return value;
  }

  std::string_view data_;
  bool big_endian_;
  std::size_t offset_ = 0;
  bool failed_ = false;
};

// Reads the header field array between offset 16 and end into message.
bool read_header_fields(Reader* reader, std::size_t end, Message* message) {
  while (!reader->failed() && reader->offset() < end) {
    reader->skip_to(8);
    const std::uint8_t code = reader->byte();
    const std::string_view type = reader->signature();
    // A header variant must hold exactly one basic type.
    if (reader->failed() || type.size() != 1) return false;
    switch (type[0]) {
      case 's':
      case 'o': {
        const std::string_view text = reader->string();
        // Path, interface, member and other string fields are read only to step past them.
        if (code == kErrorName) message->error_name = text;
        break;
      }
      case 'g': {
        const std::string_view text = reader->signature();
        if (code == kSignature) message->signature = text;
        break;
      }
      case 'u': {
        const std::uint32_t value = reader->uint32();
        if (code == kReplySerial) message->reply_serial = value;
        break;
      }
      default:
        // Fields this client does not use may hold other basic values; containers are not
        // expected in a header and end the connection.
        if (!reader->skip_fixed(type[0])) return false;
    }
  }
  // The last field must end exactly at the array's stated length.
  return !reader->failed() && reader->offset() == end;
}

}  // namespace

std::string marshal_method_call(const MethodCall& call, std::uint32_t serial) {
  std::string message;
  Writer writer(&message);
  writer.byte(kBigEndianHost ? 'B' : 'l');
  // The type byte is the MessageType's value.
  writer.byte(static_cast<std::uint8_t>(MessageType::kMethodCall));
  writer.byte(0);  // flags: a reply is wanted, and the destination may be started for it
  writer.byte(1);  // protocol version
  writer.uint32(static_cast<std::uint32_t>(call.body.size()));
  writer.uint32(serial);
  // Sits at offset 12; it is overwritten below.
  writer.uint32(0);  // the field array's length, filled in below
  writer.field(kPath, 'o', call.path);
  writer.field(kInterface, 's', call.interface);
  writer.field(kMember, 's', call.member);
  writer.field(kDestination, 's', call.destination);
  // An empty body carries no signature field.
  if (!call.signature.empty()) writer.field(kSignature, 'g', call.signature);
  if (call.unix_fds != 0) writer.field(kUnixFds, call.unix_fds);
  // Counts the fields only, not the padding written after them. Fields ending at offset 150 give
  // 134.
  const auto fields_bytes = static_cast<std::uint32_t>(message.size() - kFixedHeaderBytes);
  // Written in host order, to match the byte-order marker.
  message.replace(12, 4, reinterpret_cast<const char*>(&fields_bytes), 4);
  // The body starts on an 8-byte boundary even when it is empty.
  writer.pad_to(8);
  message.append(call.body);
  return message;
}

// A body for signature "u". It sits at an 8-byte-aligned offset, so it needs no padding.
std::string marshal_uint32(std::uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

ParseResult parse_message(std::string_view data, Message* message, std::size_t* length) {
  // Even the fixed header has not fully arrived yet.
  if (data.size() < kFixedHeaderBytes) return ParseResult::kNeedMore;
  if (data[0] != 'l' && data[0] != 'B') return ParseResult::kMalformed;
  if (data[3] != 1) return ParseResult::kMalformed;  // protocol version
  Reader reader(data, data[0] == 'B');
  // Skips the four single bytes; after the three reads below, the reader is at offset 16, where
  // the fields begin.
  reader.seek(4);
  const std::size_t body_bytes = reader.uint32();
  const std::uint32_t serial = reader.uint32();
  const std::size_t fields_bytes = reader.uint32();
  // Serial 0 is refused.
  if (fields_bytes > kMaxArrayBytes || body_bytes > kMaxMessageBytes || serial == 0) {
    return ParseResult::kMalformed;
  }
  const std::size_t fields_end = kFixedHeaderBytes + fields_bytes;
  const std::size_t body_start = align_up(fields_end, 8);
  // Both parts have been capped above, so this sum cannot overflow. Fields of 110 bytes end at
  // 126, so the body starts at 128; a 4-byte body gives a length of 132.
  if (body_start + body_bytes > kMaxMessageBytes) return ParseResult::kMalformed;
  // Nothing is parsed until the whole message is in data.
  if (data.size() < body_start + body_bytes) return ParseResult::kNeedMore;

  *message = Message();
  // The type byte is kept as it is; next_reply skips any type it does not use.
  message->type = static_cast<MessageType>(data[1]);
  message->serial = serial;
  message->big_endian = data[0] == 'B';
  if (!read_header_fields(&reader, fields_end, message)) return ParseResult::kMalformed;
  message->body.assign(data.substr(body_start, body_bytes));
  *length = body_start + body_bytes;
  return ParseResult::kMessage;
}

// True only when the signature is "u" and the body is exactly one uint32, read in the sender's
// byte order.
bool read_uint32_body(const Message& message, std::uint32_t* value) {
  if (message.signature != "u") return false;
  Reader reader(message.body, message.big_endian);
  *value = reader.uint32();
  return !reader.failed() && reader.offset() == message.body.size();
}

}  // namespace portal
