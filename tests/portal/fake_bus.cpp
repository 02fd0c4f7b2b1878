/*
 * Builds bus messages byte by byte for tests and serves one client connection on a unix socket
 * from a background thread. message_bytes writes the fixed 16-byte header, then the 8-aligned
 * header fields, and patches the field-array length at offset 12 once the fields are known;
 * reply_bytes and signal_bytes only choose the message type. FakeBus accepts a single connection
 * and runs the script on it. The script's steps share input_, which fill() grows with each recvmsg
 * while keeping any passed descriptors in received_fds_. read_line and read_message consume from
 * the front of input_, so handshake lines and binary messages can follow each other in one stream.
 */
#include "fake_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

// Appends values in the chosen byte order at their alignment from the message start.
struct Bytes {
  // Alignment is measured from the start of data, so a Bytes must begin at the message start for
  // its padding to match the wire offsets.
  std::string data;
  bool big_endian = false;
  // Appends zero bytes up to the next multiple: at size 13, pad(8) adds three bytes and pad(4)
  // adds three.
  void pad(std::size_t alignment) {
    while (data.size() % alignment != 0) data += '\0';
  }
  void u8(std::uint8_t value) { data += static_cast<char>(value); }
  // Aligns to 4 first, then takes byte i from shift 8*i (little-endian) or 8*(3-i) (big-endian):
  // 0x01020304 comes out as 04 03 02 01 or 01 02 03 04.
  void u32(std::uint32_t value) {
    pad(4);
    for (int i = 0; i < 4; ++i) {
      data += static_cast<char>((value >> (big_endian ? 8 * (3 - i) : 8 * i)) & 0xFF);
    }
  }
  // A string is its byte length as a u32 (the terminator not counted), its bytes, then a zero
  // byte.
  void str(const std::string& text) {
    u32(static_cast<std::uint32_t>(text.size()));
    data += text;
    data += '\0';
  }
  // A signature has a single-byte length and no alignment, so it cannot carry more than 255 bytes.
  void sig(const std::string& text) {
    u8(static_cast<std::uint8_t>(text.size()));
    data += text;
    data += '\0';
  }
};

std::string message_bytes(std::uint8_t type, std::uint32_t serial, std::uint32_t reply_serial,
                          const std::string& member, const std::string& signature,
                          const std::string& body, const std::string& error_name, bool big_endian) {
  Bytes m;
  m.big_endian = big_endian;
  // Fixed header: byte-order mark, message type, flags 0, protocol version 1, then body length,
  // serial and field-array length, 16 bytes in all.
  m.u8(big_endian ? 'B' : 'l');
  m.u8(type);
  m.u8(0);
  m.u8(1);
  m.u32(static_cast<std::uint32_t>(body.size()));
  m.u32(serial);
  m.u32(0);  // field array length, set below
  // start is 16 here; the field-array length counts from this offset, not including its own four
  // bytes.
  const std::size_t start = m.data.size();
  if (reply_serial != 0) {
    // Each header field is a struct, so it starts on an 8-byte boundary: code byte, variant
    // signature, value. The comma operator only sequences the appends.
    m.pad(8), m.u8(5), m.sig("u"), m.u32(reply_serial);
  }
  if (!member.empty()) {
    m.pad(8), m.u8(1), m.sig("o"), m.str("/org/freedesktop/DBus");
    m.pad(8), m.u8(2), m.sig("s"), m.str("org.freedesktop.DBus");
    m.pad(8), m.u8(3), m.sig("s"), m.str(member);
  }
  if (!error_name.empty()) {
    m.pad(8), m.u8(4), m.sig("s"), m.str(error_name);
  }
  m.pad(8), m.u8(7), m.sig("s"), m.str("org.freedesktop.DBus");  // SENDER, unused by the client
  if (!signature.empty()) {
    m.pad(8), m.u8(8), m.sig("g"), m.sig(signature);
  }
  // Built in its own Bytes so that the u32 starts at offset 0 and gets no padding, leaving exactly
  // four bytes in the given order to overwrite offset 12.
  Bytes length;
  length.big_endian = big_endian;
  length.u32(static_cast<std::uint32_t>(m.data.size() - start));
  m.data.replace(12, 4, length.data);
  // The header ends on an 8-byte boundary before the body; this padding is excluded from the field
  // length, which is why read_message rounds fields_end up itself.
  m.pad(8);
  return m.data + body;
}

// Reads only little-endian, matching the client's own messages; it is never used on big-endian
// replies built here.
std::uint32_t read_u32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= std::uint32_t{static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)])}
             << (8 * i);
  }
  return value;  // the client writes this machine's (little-endian) order
}

}  // namespace

std::string reply_bytes(std::uint32_t serial, std::uint32_t reply_serial,
                        const std::string& signature, const std::string& body,
                        const std::string& error_name, bool big_endian) {
  // Type 3 is an error when error_name is set; otherwise type 2, a method return.
  return message_bytes(error_name.empty() ? 2 : 3, serial, reply_serial, "", signature, body,
                       error_name, big_endian);
}

std::string uint32_bytes(std::uint32_t value, bool big_endian) {
  Bytes b;
  b.big_endian = big_endian;
  b.u32(value);
  return b.data;
}

// Type 4, always little-endian, with no reply serial, signature or body.
std::string signal_bytes(std::uint32_t serial, const std::string& member) {
  return message_bytes(4, serial, 0, member, "", "", "", false);
}

FakeBus::FakeBus(const std::string& name, bool abstract, std::function<void(FakeBus&)> script) {
  listener_ = trash::OwnedFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // For an abstract name, sun_path[0] stays zero from the value-initialised address, and the name
  // starts one byte later.
  const std::size_t offset = abstract ? 1 : 0;
  std::memcpy(address.sun_path + offset, name.data(), name.size());
  // A path's closing zero, or an abstract name's leading one.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  // If bind or listen fails, listener_ is closed and no thread starts, so the destructor has
  // nothing to wake or join.
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(listener_.get(), 1) != 0) {
    listener_.reset();
    return;
  }
  // Serves only the first connection: the script runs while the client is open, then the client is
  // closed so the peer sees end of stream.
  thread_ = std::thread([this, script] {
    client_ = trash::OwnedFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client_.is_open()) script(*this);
    client_.reset();
  });
}

// Shutting down the listener makes a pending accept4 fail, so client_ stays closed, the script is
// skipped, and join cannot hang.
FakeBus::~FakeBus() {
  // Wakes an accept that no client came for.
  if (listener_.is_open()) ::shutdown(listener_.get(), SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
}

// One recvmsg of up to 4096 bytes, with room for four passed descriptors; returns false on end of
// stream or error, leaving input_ unchanged.
bool FakeBus::fill() {
  char buffer[4096];
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  iovec part{buffer, sizeof buffer};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(client_.get(), &message, MSG_CMSG_CLOEXEC);
  if (n <= 0) return false;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_type != SCM_RIGHTS) continue;
    // The count of descriptors is the payload after the control header divided by sizeof(int): a
    // message passing one has cmsg_len equal to CMSG_LEN(sizeof(int)).
    for (std::size_t i = 0; i < (header->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
      int fd = -1;
      // Copied with memcpy because the control data carries no int alignment guarantee.
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      received_fds_.emplace_back(fd);
    }
  }
  input_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool FakeBus::read_line(std::string* line) {
  std::size_t end;
  // Bytes past the CR LF stay in input_, so a BEGIN line and the Hello message arriving in one
  // read are both kept.
  while ((end = input_.find("\r\n")) == std::string::npos) {
    if (!fill()) return false;
  }
  *line = input_.substr(0, end);
  input_.erase(0, end + 2);
  return true;
}

bool FakeBus::read_message(ReceivedMessage* message) {
  // Only descriptors that arrive during this call are attributed to this message.
  const std::size_t fds_before = received_fds_.size();
  while (input_.size() < 16) {
    if (!fill()) return false;
  }
  // The field length sits at offset 12 and the body length at 4. With fields of 109 bytes,
  // fields_end is 125, padded to 128; a body of 8 gives total 136.
  const std::size_t fields_end = 16 + read_u32(input_, 12);
  const std::size_t total = (fields_end + 7) / 8 * 8 + read_u32(input_, 4);
  while (input_.size() < total) {
    if (!fill()) return false;
  }
  message->bytes = input_.substr(0, total);
  message->serial = read_u32(input_, 8);
  message->fd = received_fds_.size() > fds_before ? received_fds_.back().get() : -1;
  input_.erase(0, total);
  return true;
}

// True only if nothing is buffered and poll times out; readable data or a hang-up both make poll
// return nonzero.
bool FakeBus::quiet_for(int milliseconds) {
  pollfd waiting{client_.get(), POLLIN, 0};
  return input_.empty() && ::poll(&waiting, 1, milliseconds) == 0;
}

// MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE; a short write also
// counts as failure.
bool FakeBus::send(const std::string& bytes) {
  return ::send(client_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

// The last piece may be shorter; the 2 ms pause follows every piece, the last included.
bool FakeBus::send_in_pieces(const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (!send(bytes.substr(at, piece))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool FakeBus::accept_client() {
  std::string line;
  if (!read_line(&line)) return false;
  auth_line = line;
  // The first line is kept verbatim in auth_line; the OK line carries a fixed 32-hex-digit GUID.
  if (!send("OK 0123456789abcdef0123456789abcdef\r\n")) return false;
  if (!read_line(&line) || line != "NEGOTIATE_UNIX_FD" || !send("AGREE_UNIX_FD\r\n")) return false;
  if (!read_line(&line) || line != "BEGIN") return false;
  ReceivedMessage hello;
  if (!read_message(&hello)) return false;
  // The Hello reply body is a marshalled string (length 4, ":1.1", terminator), sent in one write
  // together with the NameAcquired signal.
  return send(reply_bytes(1, hello.serial, "s", uint32_bytes(4) + std::string(":1.1\0", 5)) +
              signal_bytes(2, "NameAcquired"));
}

// Closing client_ here gives the client end of stream while the script is still running.
void FakeBus::hang_up() {
  client_.reset();
}
