// The session bus's socket: connecting, sending bytes with a descriptor alongside, and
// receiving with a deadline. Failures are errno values; an interrupted call is retried here and
// nowhere else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/portal/bus_address.h"
#include "platform/posix/trash/owned_fd.h"

namespace portal {

// A point in time on the monotonic clock, in milliseconds.
std::int64_t monotonic_ms();

// Connects to the first address that accepts. 0, or the errno of the last attempt (ENOENT when
// there is no address at all).
int connect_bus(const std::vector<BusAddress>& addresses, trash::OwnedFd* socket);

// Sends all of bytes, with fd (when not -1) passed alongside the first byte. 0 or errno;
// EPIPE when the bus has gone.
int send_all(int socket, std::string_view bytes, int fd = -1);

// Appends to input what the socket has, waiting until deadline_ms at most; after it, nothing is
// read, whatever is waiting (ETIMEDOUT). Descriptors sent
// along are closed at once: nothing this client reads carries one it wants. 0, ETIMEDOUT,
// ECONNRESET when the bus has closed the connection, or another errno.
int receive_some(int socket, std::string* input, std::int64_t deadline_ms);

}  // namespace portal
