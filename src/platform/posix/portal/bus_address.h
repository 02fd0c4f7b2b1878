// Where the session bus listens: the unix-socket entries of a D-Bus address list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace portal {

struct BusAddress {
  bool abstract = false;  // a name in the abstract socket namespace rather than a file path
  std::string name;       // the socket's path or abstract name, unescaped bytes
};

// The unix:path= and unix:abstract= entries of an address list ("unix:path=/run/bus,guid=...;
// tcp:host=..."), in their order, with %XX escapes decoded. Entries of other transports, and
// entries that are malformed, are left out: a client tries the next one.
std::vector<BusAddress> parse_bus_addresses(std::string_view addresses);

// The session bus's addresses: those of DBUS_SESSION_BUS_ADDRESS when it is set and not empty,
// otherwise the socket "bus" in XDG_RUNTIME_DIR when that is an absolute path; otherwise none.
// Takes the two variables' values (null when unset).
std::vector<BusAddress> session_bus_addresses(const char* bus_address_variable,
                                              const char* runtime_dir);

}  // namespace portal
