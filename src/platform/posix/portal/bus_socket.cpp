#include "platform/posix/portal/bus_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/posix/trash/retrying.h"

namespace portal {
namespace {

// Fills in a unix socket address; false when the name does not fit.
bool socket_address(const BusAddress& address, sockaddr_un* out, socklen_t* length) {
  std::memset(out, 0, sizeof *out);
  out->sun_family = AF_UNIX;
  // An abstract name starts after a zero byte; a path needs room for its closing zero.
  const std::size_t offset = address.abstract ? 1 : 0;
  if (offset + address.name.size() + (address.abstract ? 0 : 1) > sizeof out->sun_path) {
    return false;
  }
  std::memcpy(out->sun_path + offset, address.name.data(), address.name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + address.name.size() +
                                   (address.abstract ? 0 : 1));
  return true;
}

}  // namespace

std::int64_t monotonic_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

int connect_bus(const std::vector<BusAddress>& addresses, trash::OwnedFd* socket) {
  int errno_value = ENOENT;
  for (const BusAddress& address : addresses) {
    sockaddr_un where;
    socklen_t length = 0;
    if (!socket_address(address, &where, &length)) {
      errno_value = ENAMETOOLONG;
      continue;
    }
    trash::OwnedFd candidate(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!candidate.is_open()) return errno;
    const int connected = trash::retrying([&] {
      return ::connect(candidate.get(), reinterpret_cast<const sockaddr*>(&where), length);
    });
    // A connect made again after an interruption may find the first one done.
    if (connected != 0 && errno != EISCONN) {
      errno_value = errno;
      continue;
    }
    *socket = std::move(candidate);
    return 0;
  }
  return errno_value;
}

int send_all(int socket, std::string_view bytes, int fd) {
  while (!bytes.empty()) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    const ssize_t sent = trash::retrying([&] { return ::sendmsg(socket, &message, MSG_NOSIGNAL); });
    if (sent < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
    fd = -1;  // the descriptor went with the first byte
  }
  return 0;
}

int receive_some(int socket, std::string* input, std::int64_t deadline_ms) {
  pollfd waiting{socket, POLLIN, 0};
  // The time left is taken again for each try, so interruptions never stretch the deadline; and
  // once it has passed, nothing more is read, or a bus that never stops sending would never let
  // the caller go.
  const int ready = trash::retrying([&] {
    const std::int64_t left_ms = deadline_ms - monotonic_ms();
    return left_ms > 0 ? ::poll(&waiting, 1, static_cast<int>(left_ms)) : 0;
  });
  if (ready < 0) return errno;
  if (ready == 0) return ETIMEDOUT;
  char buffer[16384];
  iovec part{buffer, sizeof buffer};
  alignas(cmsghdr) char control[CMSG_SPACE(16 * sizeof(int))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t received =
      trash::retrying([&] { return ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC); });
  if (received < 0) return errno;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      trash::OwnedFd closed_at_once(fd);
    }
  }
  if (received == 0) return ECONNRESET;
  input->append(buffer, static_cast<std::size_t>(received));
  return 0;
}

}  // namespace portal
