// The D-Bus client against a scripted bus: what it sends (authentication, Hello before the
// call, the call with its descriptor) and how it reads every kind of answer, whole or in pieces.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fake_bus.h"
#include "platform/posix/portal/trash_portal.h"
#include "support/temp_dir.h"

namespace {

using portal::PortalResult;

// Hands every path to client in turn and waits for all answers; each item must be answered
// exactly once. The outcomes in list order.
std::vector<portal::PortalOutcome> trash_all(portal::TrashPortal* client,
                                             const std::vector<std::string>& paths) {
  std::vector<portal::PortalAnswer> answers;
  for (std::size_t item = 0; item < paths.size(); ++item) {
    client->trash(item, paths[item], false, &answers);
  }
  client->finish(&answers);
  std::vector<portal::PortalOutcome> outcomes(paths.size());
  std::vector<int> times_answered(paths.size());
  for (const portal::PortalAnswer& answer : answers) {
    EXPECT_LT(answer.item, paths.size());
    if (answer.item >= paths.size()) continue;
    outcomes[answer.item] = answer.outcome;
    ++times_answered[answer.item];
  }
  EXPECT_EQ(times_answered, std::vector<int>(paths.size(), 1));
  return outcomes;
}

PortalResult trash_one(portal::TrashPortal* client, const std::string& path) {
  return trash_all(client, {path})[0].result;
}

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
      for (const portal::PortalOutcome& outcome : trash_all(&client, paths)) {
        results.push_back(outcome.result);
      }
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
    EXPECT_EQ(trash_one(&client, file_), PortalResult::kTrashed);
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

// No answer in time: the call in flight answers kTimeout, and so do the items after it, at
// once and without a call. (The folder waits for the file's answer before it is sent.)
TEST_F(BusProtocolTest, NoAnswerInTimeEndsTheRun) {
  const std::string later = dir_ / "later";
  ASSERT_TRUE(write_file(later, "x"));
  int calls = 0;
  const auto results =
      trash_with([&](FakeBus&, const ReceivedMessage&) { ++calls; }, {file_, folder_, later}, 200);
  EXPECT_EQ(results, std::vector<PortalResult>(3, PortalResult::kTimeout));
  EXPECT_EQ(calls, 1);
}

// A bus that keeps answering calls the client never made gives no answer all the same: the call
// times out. (This one answers after all, once the client has waited three times as long as it
// should.)
TEST_F(BusProtocolTest, AnswersToCallsNeverMadeAreNoAnswer) {
  const Answer others = [](FakeBus& bus, const ReceivedMessage& call) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      if (!bus.send(reply_bytes(7, call.serial + 1000, "u", uint32_bytes(1)))) return;  // gone
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bus.send(reply_bytes(9, call.serial, "u", uint32_bytes(1)));
  };
  EXPECT_EQ(trash_with(others, {file_}, 1000), std::vector<PortalResult>{PortalResult::kTimeout});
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
      EXPECT_EQ(trash_one(&client, file_), PortalResult::kNoBus);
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
  EXPECT_EQ(trash_one(&client, file_), PortalResult::kTrashed);
}

TEST_F(BusProtocolTest, NoBusAtAllIsUnreachable) {
  for (const char* addresses : {"", "unix:path=/nonexistent/bus", "tcp:host=127.0.0.1,port=1"}) {
    portal::TrashPortal client(portal::parse_bus_addresses(addresses));
    EXPECT_EQ(trash_one(&client, file_), PortalResult::kNoBus) << addresses;
  }
}

// An item that cannot be opened is answered before the bus is even tried.
TEST_F(BusProtocolTest, AnItemThatCannotBeOpenedNeedsNoBus) {
  portal::TrashPortal client(portal::parse_bus_addresses(""));
  const portal::PortalOutcome outcome = trash_all(&client, {dir_ / "missing"})[0];
  EXPECT_EQ(outcome.result, PortalResult::kFailed);
  EXPECT_EQ(outcome.errno_value, ENOENT);
}

// The client keeps calls in flight instead of waiting for each answer, and matches answers
// arriving in any order to their items by serial.
TEST_F(BusProtocolTest, KeepsCallsInFlightAndMatchesAnswersToTheirItems) {
  constexpr std::size_t kFiles = 5;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < kFiles; ++i) {
    paths.push_back(dir_ / ("file " + std::to_string(i)));
    ASSERT_TRUE(write_file(paths.back(), "x"));
  }
  std::vector<portal::PortalOutcome> outcomes;
  {
    FakeBus bus(socket_, false, [&](FakeBus& fake) {
      if (!fake.accept_client()) return;
      std::vector<ReceivedMessage> calls(kFiles);
      // Every call arrives before any is answered: a client that waited for each answer would
      // never send the second.
      for (ReceivedMessage& call : calls) {
        if (!fake.read_message(&call)) return;
      }
      // Answered last first: 1 for the items at even places, 0 for the others.
      for (std::size_t i = kFiles; i-- > 0;) {
        fake.send(reply_bytes(100 + calls[i].serial, calls[i].serial, "u",
                              uint32_bytes(i % 2 == 0 ? 1 : 0)));
      }
    });
    portal::TrashPortal client(portal::parse_bus_addresses("unix:path=" + socket_), 5000);
    outcomes = trash_all(&client, paths);
  }
  ASSERT_EQ(outcomes.size(), kFiles);
  for (std::size_t i = 0; i < kFiles; ++i) {
    EXPECT_EQ(outcomes[i].result, i % 2 == 0 ? PortalResult::kTrashed : PortalResult::kRefused)
        << i;
  }
}

// Items are looked for as if each were trashed after the one before: a folder is sent only
// once the calls before it are answered, and the item after it is looked for only once the
// folder is gone; the same file named twice is looked for again after its first call.
TEST_F(BusProtocolTest, KeepsTheOrderOfTheListWhereItMatters) {
  const std::string twin = dir_ / "twin";
  ASSERT_TRUE(write_file(twin, "x"));
  ASSERT_TRUE(write_file(folder_ + "/inside", "x"));
  const std::string gone = dir_ / "gone";
  ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
  // What the fake saw after each call: whether the client then waited for its answer.
  std::vector<bool> waited;
  std::vector<portal::PortalOutcome> outcomes;
  {
    FakeBus bus(socket_, false, [&](FakeBus& fake) {
      if (!fake.accept_client()) return;
      // The portal's part for the file, the folder and the first twin, in this order: note
      // whether the client sends anything before the answer, move the item away, answer 1.
      for (const std::string& path : {file_, folder_, twin}) {
        ReceivedMessage call;
        if (!fake.read_message(&call)) return;
        waited.push_back(fake.quiet_for(200));
        ::rename(path.c_str(), (gone + path.substr(path.rfind('/'))).c_str());
        fake.send(reply_bytes(100 + call.serial, call.serial, "u", uint32_bytes(1)));
      }
      ReceivedMessage call;
      while (fake.read_message(&call)) waited.push_back(false);  // no other call may come
    });
    portal::TrashPortal client(portal::parse_bus_addresses("unix:path=" + socket_), 5000);
    outcomes = trash_all(&client, {file_, folder_, folder_ + "/inside", twin, twin});
  }
  EXPECT_EQ(waited, std::vector<bool>({true, true, true}));
  ASSERT_EQ(outcomes.size(), 5u);
  EXPECT_EQ(outcomes[0].result, PortalResult::kTrashed);
  EXPECT_EQ(outcomes[1].result, PortalResult::kTrashed);
  EXPECT_EQ(outcomes[2].result, PortalResult::kFailed);  // went with its folder
  EXPECT_EQ(outcomes[2].errno_value, ENOENT);
  EXPECT_EQ(outcomes[3].result, PortalResult::kTrashed);
  EXPECT_EQ(outcomes[4].result, PortalResult::kFailed);  // already trashed under that name
  EXPECT_EQ(outcomes[4].errno_value, ENOENT);
}

}  // namespace
