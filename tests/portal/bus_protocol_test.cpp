// The D-Bus client against a scripted bus: what it sends (authentication, Hello before the
// call, the call with its descriptor) and how it reads every kind of answer, whole or in pieces.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "fake_bus.h"
#include "platform/posix/portal/trash_portal.h"
#include "support/temp_dir.h"

namespace {

using portal::PortalResult;

// The fake bus's script for one TrashFile call: accept the client, read the call, then answer.
using Answer = std::function<void(FakeBus&, const ReceivedMessage& call)>;

class BusProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_file(file_, "x"));
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  }

  // Trashes each path through a client of a fake bus that accepts it and answers every call
  // with answer; returns the results in order.
  std::vector<PortalResult> trash_with(const Answer& answer, std::vector<std::string> paths,
                                       int timeout_ms = 5000) {
    std::vector<PortalResult> results;
    FakeBus bus(socket_, false, [&](FakeBus& fake) {
      if (!fake.accept_client()) return;
      ReceivedMessage call;
      while (fake.read_message(&call)) {
        fake.calls.push_back(call);
        answer(fake, call);
      }
    });
    {
      portal::TrashPortal client(portal::parse_bus_addresses("unix:path=" + socket_), timeout_ms);
      for (const std::string& path : paths) results.push_back(client.trash(path, false).result);
    }
    // ~FakeBus waits for the script, which ends when the client closed its connection.
    return results;
  }

  TempDir dir_;
  std::string socket_ = dir_ / "bus";
  std::string file_ = dir_ / "file";
  std::string folder_ = dir_ / "folder";
};

Answer answer_u(std::uint32_t value) {
  return [value](FakeBus& bus, const ReceivedMessage& call) {
    bus.send(reply_bytes(100 + call.serial, call.serial, "u", uint32_bytes(value)));
  };
}

TEST_F(BusProtocolTest, SendsOneTrashFileCallWithTheItemsDescriptorAfterHello) {
  std::string auth_line;
  std::vector<ReceivedMessage> calls;
  struct stat received = {}, expected = {};
  {
    FakeBus bus(socket_, false, [&](FakeBus& fake) {
      if (!fake.accept_client()) return;
      ReceivedMessage call;
      if (!fake.read_message(&call)) return;
      if (call.fd >= 0) ::fstat(call.fd, &received);
      fake.send(reply_bytes(9, call.serial, "u", uint32_bytes(1)));
      auth_line = fake.auth_line;
      calls.push_back(call);
    });
    portal::TrashPortal client(portal::parse_bus_addresses("unix:path=" + socket_));
    EXPECT_EQ(client.trash(file_, false).result, PortalResult::kTrashed);
  }
  ASSERT_EQ(::stat(file_.c_str(), &expected), 0);
  // EXTERNAL with our user id in hex of its decimal digits, after the leading zero byte.
  std::string uid_hex;
  for (const char c : std::to_string(::geteuid())) uid_hex += "3" + std::string(1, c);
  EXPECT_EQ(auth_line, std::string(1, '\0') + "AUTH EXTERNAL " + uid_hex);
  ASSERT_EQ(calls.size(), 1u);
  const std::string& bytes = calls[0].bytes;
  EXPECT_EQ(bytes[1], 1) << "a method call";
  EXPECT_EQ(bytes[2], 0) << "no flags: a reply is wanted and the portal may be started for it";
  for (const char* part : {"/org/freedesktop/portal/desktop", "org.freedesktop.portal.Trash",
                           "TrashFile", "org.freedesktop.portal.Desktop"}) {
    EXPECT_NE(bytes.find(std::string(part) + '\0'), std::string::npos) << part;
  }
  EXPECT_NE(bytes.find(std::string("\x08\x01g\0\x01h\0", 7)), std::string::npos)
      << "signature field: (h)";
  EXPECT_NE(bytes.find(std::string("\x09\x01u\0\x01\0\0\0", 8)), std::string::npos)
      << "unix_fds field: 1";
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0')) << "body: handle index 0";
  EXPECT_EQ(received.st_ino, expected.st_ino) << "the descriptor passed is the item's";
  EXPECT_EQ(received.st_dev, expected.st_dev);
}

TEST_F(BusProtocolTest, ReadsEveryKindOfAnswer) {
  const struct {
    const char* what;
    Answer answer;
    bool folder;
    PortalResult expected;
  } kCases[] = {
      {"1", answer_u(1), false, PortalResult::kTrashed},
      {"0 for a file", answer_u(0), false, PortalResult::kRefused},
      {"0 for a folder", answer_u(0), true, PortalResult::kFolderRefused},
      {"2, unknown", answer_u(2), false, PortalResult::kRefused},
      {"1 in big-endian order, after a signal",
       [](FakeBus& bus, const ReceivedMessage& call) {
         bus.send(signal_bytes(50, "NameOwnerChanged") +
                  reply_bytes(51, call.serial, "u", uint32_bytes(1, true), "", true));
       },
       false, PortalResult::kTrashed},
      {"1, one byte at a time",
       [](FakeBus& bus, const ReceivedMessage& call) {
         bus.send_in_pieces(reply_bytes(9, call.serial, "u", uint32_bytes(1)), 1);
       },
       false, PortalResult::kTrashed},
      {"an answer to another call first, then ours",
       [](FakeBus& bus, const ReceivedMessage& call) {
         bus.send(reply_bytes(9, call.serial + 7, "u", uint32_bytes(1)) +
                  reply_bytes(10, call.serial, "u", uint32_bytes(0)));
       },
       false, PortalResult::kRefused},
      {"a body that is not u",
       [](FakeBus& bus, const ReceivedMessage& call) {
         bus.send(reply_bytes(9, call.serial, "s", uint32_bytes(1) + std::string("1\0", 2)));
       },
       false, PortalResult::kRefused},
      {"no such service",
       [](FakeBus& bus, const ReceivedMessage& call) {
         bus.send(reply_bytes(9, call.serial, "s", uint32_bytes(1) + std::string("x\0", 2),
                              "org.freedesktop.DBus.Error.ServiceUnknown"));
       },
       false, PortalResult::kNoPortal},
      {"no such interface",
       [](FakeBus& bus, const ReceivedMessage& call) {
         bus.send(reply_bytes(9, call.serial, "", "", "org.freedesktop.DBus.Error.UnknownMethod"));
       },
       false, PortalResult::kNoPortal},
      {"the portal could not be started",
       [](FakeBus& bus, const ReceivedMessage& call) {
         bus.send(
             reply_bytes(9, call.serial, "", "", "org.freedesktop.DBus.Error.Spawn.ChildExited"));
       },
       false, PortalResult::kNoPortal},
      {"the bus gave up waiting",
       [](FakeBus& bus, const ReceivedMessage& call) {
         bus.send(reply_bytes(9, call.serial, "", "", "org.freedesktop.DBus.Error.NoReply"));
       },
       false, PortalResult::kTimeout},
      {"the portal's own error",
       [](FakeBus& bus, const ReceivedMessage& call) {
         bus.send(
             reply_bytes(9, call.serial, "", "", "org.freedesktop.portal.Error.InvalidArgument"));
       },
       false, PortalResult::kRefused},
      {"a hang-up", [](FakeBus& bus, const ReceivedMessage&) { bus.hang_up(); }, false,
       PortalResult::kNoBus},
      {"bytes that are no message",
       [](FakeBus& bus, const ReceivedMessage&) { bus.send(std::string(32, 'x')); }, false,
       PortalResult::kNoBus},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ::unlink(socket_.c_str());
    EXPECT_EQ(trash_with(c.answer, {c.folder ? folder_ : file_}),
              std::vector<PortalResult>{c.expected});
  }
}

// No answer in time: the item answers kTimeout, and the items after it the same at once, with
// no second call.
TEST_F(BusProtocolTest, NoAnswerInTimeEndsTheRun) {
  int calls = 0;
  const auto results =
      trash_with([&](FakeBus&, const ReceivedMessage&) { ++calls; }, {file_, file_}, 200);
  EXPECT_EQ(results, (std::vector<PortalResult>{PortalResult::kTimeout, PortalResult::kTimeout}));
  EXPECT_EQ(calls, 1);
}

TEST_F(BusProtocolTest, ABusThatRefusesUsIsUnreachableAndHearsNoCall) {
  const struct {
    const char* what;
    const char* auth_reply;       // to AUTH EXTERNAL
    const char* negotiate_reply;  // to NEGOTIATE_UNIX_FD, when asked
  } kCases[] = {
      {"rejected", "REJECTED EXTERNAL DBUS_COOKIE_SHA1\r\n", nullptr},
      {"an error", "ERROR \"no\"\r\n", nullptr},
      {"no descriptor passing", "OK 0123456789abcdef0123456789abcdef\r\n", "ERROR\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ::unlink(socket_.c_str());
    std::string after_refusal = "(nothing)";
    {
      FakeBus bus(socket_, false, [&](FakeBus& fake) {
        std::string line;
        if (!fake.read_line(&line) || !fake.send(c.auth_reply)) return;
        if (c.negotiate_reply != nullptr &&
            (!fake.read_line(&line) || !fake.send(c.negotiate_reply))) {
          return;
        }
        if (fake.read_line(&line)) after_refusal = line;
      });
      portal::TrashPortal client(portal::parse_bus_addresses("unix:path=" + socket_));
      EXPECT_EQ(client.trash(file_, false).result, PortalResult::kNoBus);
    }
    EXPECT_EQ(after_refusal, "(nothing)");
  }
}

TEST_F(BusProtocolTest, TriesEachAddressInTurnAndReachesAnEscapedAbstractName) {
  // An abstract name with a space and a comma, which the address must escape.
  const std::string name = "dustpan test " + std::to_string(::getpid()) + ",bus";
  FakeBus bus(name, true, [](FakeBus& fake) {
    ReceivedMessage call;
    if (fake.accept_client() && fake.read_message(&call)) {
      fake.send(reply_bytes(9, call.serial, "u", uint32_bytes(1)));
    }
  });
  std::string escaped;
  for (const char c : name) escaped += c == ' ' ? "%20" : c == ',' ? "%2c" : std::string(1, c);
  portal::TrashPortal client(portal::parse_bus_addresses("unix:path=" + dir_ / "nobody-listens" +
                                                         ";unix:abstract=" + escaped + ",guid=00"));
  EXPECT_EQ(client.trash(file_, false).result, PortalResult::kTrashed);
}

TEST_F(BusProtocolTest, NoBusAtAllIsUnreachable) {
  for (const char* addresses : {"", "unix:path=/nonexistent/bus", "tcp:host=127.0.0.1,port=1"}) {
    portal::TrashPortal client(portal::parse_bus_addresses(addresses));
    EXPECT_EQ(client.trash(file_, false).result, PortalResult::kNoBus) << addresses;
  }
}

// An item that cannot be opened is answered before the bus is even tried.
TEST_F(BusProtocolTest, AnItemThatCannotBeOpenedNeedsNoBus) {
  portal::TrashPortal client(portal::parse_bus_addresses(""));
  const portal::PortalOutcome outcome = client.trash(dir_ / "missing", false);
  EXPECT_EQ(outcome.result, PortalResult::kFailed);
  EXPECT_EQ(outcome.errno_value, ENOENT);
}

}  // namespace
