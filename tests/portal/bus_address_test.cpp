// Reading the session bus's address: the unix forms, %XX escapes, the fallback to
// $XDG_RUNTIME_DIR/bus, and entries skipped for the next.
#include "platform/posix/portal/bus_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using portal::BusAddress;

std::string describe(const std::vector<BusAddress>& addresses) {
  std::string text;
  for (const BusAddress& address : addresses) {
    text += (address.abstract ? "abstract:" : "path:") + address.name + "|";
  }
  return text;
}

TEST(BusAddressTest, ReadsTheUnixEntriesInOrder) {
  const struct {
    const char* addresses;
    std::string expected;
  } kCases[] = {
      {"unix:path=/run/user/1000/bus", "path:/run/user/1000/bus|"},
      {"unix:path=/tmp/a%20b%2cc%3b%25,guid=0123abcd", "path:/tmp/a b,c;%|"},
      {"unix:guid=0123,abstract=dbus-%41%42", "abstract:dbus-AB|"},
      {"unix:abstract=%00x", std::string("abstract:") + '\0' + "x|"},
      {"tcp:host=localhost,port=1;unix:path=/b;unix:abstract=c", "path:/b|abstract:c|"},
      {"unix:path=/bad%2;unix:path=/bad%zz;unix:path=/good", "path:/good|"},
      {"unix:path=/a,abstract=b;unix:path=;unix:tmpdir=/tmp;unix:runtime", ""},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(describe(portal::parse_bus_addresses(c.addresses)), c.expected) << c.addresses;
  }
}

TEST(BusAddressTest, FallsBackToTheRuntimeFolderOnlyWhenTheVariableIsUnsetOrEmpty) {
  EXPECT_EQ(describe(portal::session_bus_addresses("unix:path=/x", "/run/user/7")), "path:/x|");
  EXPECT_EQ(describe(portal::session_bus_addresses(nullptr, "/run/user/7")),
            "path:/run/user/7/bus|");
  EXPECT_EQ(describe(portal::session_bus_addresses("", "/run/user/7")), "path:/run/user/7/bus|");
  EXPECT_EQ(describe(portal::session_bus_addresses(nullptr, "relative")), "");
  EXPECT_EQ(describe(portal::session_bus_addresses(nullptr, nullptr)), "");
  // A variable that names nothing usable does not fall back: the bus it names is the one.
  EXPECT_EQ(describe(portal::session_bus_addresses("tcp:host=a", "/run/user/7")), "");
}

}  // namespace
