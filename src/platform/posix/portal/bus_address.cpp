/*
 * Turns a D-Bus address list into the unix sockets to try, in order. parse_bus_addresses cuts the
 * list at each ';' and keeps the entries that parse_entry accepts, and unescape decodes the %XX
 * escapes in the value of the one path= or abstract= key. session_bus_addresses chooses where the
 * list comes from: the address variable when it is set and not empty, otherwise runtime_dir +
 * "/bus".
 */
#include "platform/posix/portal/bus_address.h"

namespace portal {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the %XX escapes of an address value. False for a cut-short or non-hex escape.
bool unescape(std::string_view value, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      *out += value[i];
      continue;
    }
    // An escape needs two characters after the '%'. "%41" (size 3, i = 0) gives 'A', while "ab%4"
    // (size 4, i = 2) fails because 4 >= 4.
    if (i + 2 >= value.size()) return false;
    const int high = hex_digit(value[i + 1]);
    const int low = hex_digit(value[i + 2]);
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
    // Steps over the two hex digits; the loop's ++i then moves past the second one.
    i += 2;
  }
  return true;
}

// One "unix:key=value,key=value" entry; false when it names no unix socket we can use.
bool parse_entry(std::string_view entry, BusAddress* address) {
  constexpr std::string_view kUnix = "unix:";
  if (entry.substr(0, kUnix.size()) != kUnix) return false;
  entry.remove_prefix(kUnix.size());
  bool found = false;
  while (!entry.empty()) {
    const std::size_t comma = entry.find(',');
    const std::string_view pair = entry.substr(0, comma);
    // When there is no comma left, entry becomes empty, so this pair is the last one. A doubled
    // comma gives an empty pair, which has no '=' and fails the entry.
    entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = pair.substr(0, equals);
    if (key != "path" && key != "abstract") continue;  // guid= and others say nothing of where
    if (found) return false;                           // two places in one entry: malformed
    // A name that decodes to nothing is refused, like a bad escape.
    if (!unescape(pair.substr(equals + 1), &address->name) || address->name.empty()) return false;
    address->abstract = key == "abstract";
    found = true;
  }
  return found;
}

}  // namespace

std::vector<BusAddress> parse_bus_addresses(std::string_view addresses) {
  std::vector<BusAddress> found;
  while (!addresses.empty()) {
    const std::size_t semicolon = addresses.find(';');
    BusAddress address;
    // A rejected entry may have partly filled address; it is dropped with it. An empty segment,
    // such as ";;", fails the "unix:" prefix test.
    if (parse_entry(addresses.substr(0, semicolon), &address)) found.push_back(address);
    if (semicolon == std::string_view::npos) break;
    addresses.remove_prefix(semicolon + 1);
  }
  return found;
}

std::vector<BusAddress> session_bus_addresses(const char* bus_address_variable,
                                              const char* runtime_dir) {
  if (bus_address_variable != nullptr && *bus_address_variable != '\0') {
    return parse_bus_addresses(bus_address_variable);
  }
  // A relative runtime directory yields no address at all.
  if (runtime_dir != nullptr && runtime_dir[0] == '/') {
    return {BusAddress{false, std::string(runtime_dir) + "/bus"}};
  }
  return {};
}

}  // namespace portal
