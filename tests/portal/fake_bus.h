// A scripted session bus for protocol tests: a unix socket served by a thread of the test, which
// plays the bus's side of authentication and messages exactly as the test writes it. Messages
// are read and built here by hand, independently of the client's own wire-format code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/posix/trash/owned_fd.h"

// One message as the fake bus read it from the client.
struct ReceivedMessage {
  std::string bytes;
  std::uint32_t serial = 0;
  int fd = -1;  // the descriptor passed alongside, owned by the FakeBus; -1 for none
};

class FakeBus {
 public:
  // Listens at path, or at an abstract name when abstract is set, and runs script on the first
  // connection from a thread of its own.
  FakeBus(const std::string& name, bool abstract, std::function<void(FakeBus&)> script);
  ~FakeBus();  // waits for the script to end
  FakeBus(const FakeBus&) = delete;
  FakeBus& operator=(const FakeBus&) = delete;

  // The script's steps. Each returns false once the client has gone.
  bool read_line(std::string* line);            // up to CR LF, which is dropped
  bool read_message(ReceivedMessage* message);  // a whole message and its descriptor
  // Whether the client sends nothing more within milliseconds (and nothing is waiting).
  bool quiet_for(int milliseconds);
  bool send(const std::string& bytes);                               // in one write
  bool send_in_pieces(const std::string& bytes, std::size_t piece);  // a pause after each
  // Plays a bus that accepts the client: OK, AGREE_UNIX_FD, BEGIN, and the reply to Hello
  // followed by the NameAcquired signal.
  bool accept_client();
  void hang_up();

  // What the script saw, for the test to check after the bus is destroyed.
  std::string auth_line;
  std::vector<ReceivedMessage> calls;

 private:
  bool fill();
  trash::OwnedFd listener_;
  trash::OwnedFd client_;
  std::vector<trash::OwnedFd> received_fds_;
  std::string input_;
  std::thread thread_;
};

// A reply built by hand: a method return (signature and body given) or, with error_name set,
// an error. big_endian marshals it in the other byte order a bus may relay.
std::string reply_bytes(std::uint32_t serial, std::uint32_t reply_serial,
                        const std::string& signature, const std::string& body,
                        const std::string& error_name = "", bool big_endian = false);
// The body of a "u" reply in the given byte order.
std::string uint32_bytes(std::uint32_t value, bool big_endian = false);
// A signal with no body (as NameAcquired would be, less its argument).
std::string signal_bytes(std::uint32_t serial, const std::string& member);
