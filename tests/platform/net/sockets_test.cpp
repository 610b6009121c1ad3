// Where to listen, as the command line gives it.

#include "platform/net/sockets.hpp"

#include <gtest/gtest.h>

namespace firedemo::net {
namespace {

TEST(Endpoint, AddressDefaultsToLoopbackAndOnlyNumericAddressesAreTaken) {
  struct Row {
    const char* text;
    std::optional<std::string> address;
    int port;
  };
  // A bare number is a port on 127.0.0.1. An IPv6 address needs its brackets, since in ::1:22 the
  // port could not be told from the address. Port 0 is taken; 65536 is one past the 16-bit range.
  const Row rows[] = {
      {"23", "127.0.0.1", 23},           {"0.0.0.0:23", "0.0.0.0", 23},  {"[::]:22", "::", 22},
      {"[::1]:2222", "::1", 2222},       {"0", "127.0.0.1", 0},          {"65536", std::nullopt, 0},
      {"localhost:23", std::nullopt, 0}, {"::1:22", std::nullopt, 0},    {"[::1]22", std::nullopt, 0},
      {"", std::nullopt, 0},             {"1.2.3.4:", std::nullopt, 0},  {"-1", std::nullopt, 0},
  };
  for (const Row& r : rows) {
    const auto e = parseEndpoint(r.text);
    // Ends the test on a mismatch, since the lines below read both optionals; a refused row's port
    // is not compared.
    ASSERT_EQ(e.has_value(), r.address.has_value()) << r.text;
    if (!e) continue;
    EXPECT_EQ(e->address, *r.address) << r.text;
    EXPECT_EQ(e->port, r.port) << r.text;
  }
  EXPECT_EQ(endpointText({"::1", 22}), "[::1]:22");
  EXPECT_EQ(endpointText({"10.0.0.1", 23}), "10.0.0.1:23");
}

}  // namespace
}  // namespace firedemo::net
