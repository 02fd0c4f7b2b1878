// Receiving from the bus with a deadline: once it has passed, nothing more is read, so a bus (or
// a peer on it) that never stops sending cannot keep the client past it.
#include "platform/posix/portal/bus_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(BusSocketTest, ADeadlineThatHasPassedEndsTheWaitWhateverIsWaiting) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const trash::OwnedFd client(ends[0]), bus(ends[1]);
  ASSERT_EQ(::write(bus.get(), "signal", 6), 6);
  std::string input;
  EXPECT_EQ(portal::receive_some(client.get(), &input, portal::monotonic_ms() - 1), ETIMEDOUT);
  EXPECT_EQ(input, "");
  EXPECT_EQ(portal::receive_some(client.get(), &input, portal::monotonic_ms() + 5000), 0);
  EXPECT_EQ(input, "signal");
}

}  // namespace
