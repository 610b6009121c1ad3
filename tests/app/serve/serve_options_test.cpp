// firedemo-serve's command line: what it takes, and one line naming what it does not.

#include "app/serve/serve_options.hpp"

#include <gtest/gtest.h>

namespace firedemo::serve {
namespace {

TEST(ServeOptions, TakesListenersLimitsAndPace) {
  const auto parsed = parseServeOptions({"--telnet", "2323", "--telnet=[::]:23", "--ssh", "0.0.0.0:2222",
                                         "--max-viewers", "50", "--max-per-address=3", "--fps", "25",
                                         "--host-key", "/k"});
  // The failure text reads the error string, and gtest evaluates it only when the check fails, so
  // the get cannot throw on a successful parse.
  ASSERT_TRUE(std::holds_alternative<ServeOptions>(parsed)) << std::get<std::string>(parsed);
  const ServeOptions& o = std::get<ServeOptions>(parsed);
  // The sizes are asserted, not expected, because the indexing below would run past the end of a
  // shorter list.
  ASSERT_EQ(o.telnet.size(), 2u);
  // A port alone listens on loopback only: 2323 gives 127.0.0.1. In [::]:23 the brackets just set
  // the address apart from the port and are dropped.
  EXPECT_EQ(o.telnet[0].address, "127.0.0.1");
  EXPECT_EQ(o.telnet[1].address, "::");
  ASSERT_EQ(o.ssh.size(), 1u);
  EXPECT_EQ(o.ssh[0].port, 2222);
  EXPECT_EQ(o.maxViewers, 50);
  EXPECT_EQ(o.maxPerAddress, 3);
  EXPECT_EQ(o.framesPerSecond, 25.0);
  EXPECT_EQ(o.hostKey, "/k");
  const auto defaults = std::get<ServeOptions>(parseServeOptions({"--ssh", "22"}));
  EXPECT_FALSE(defaults.maxViewers);
  EXPECT_EQ(defaults.maxPerAddress, defaultMaxPerAddress);
}

TEST(ServeOptions, ABadArgumentIsNamed) {
  // Each row pairs arguments with a fragment the message must contain. Most rows carry a valid
  // --telnet 23, so that the refusal comes from the argument after it and not from having nothing
  // to serve.
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{}, "nothing to serve"},
      {{"--telnet"}, "--telnet needs a value"},
      {{"--telnet", "host:23"}, "--telnet host:23"},
      {{"--telnet", "23", "--max-viewers", "0"}, "--max-viewers 0"},
      {{"--telnet", "23", "--max-per-address", "x"}, "--max-per-address x"},
      {{"--telnet", "23", "--fps", "0"}, "--fps 0"},
      {{"--telnet", "23", "--fps", "1000"}, "--fps 1000"},
      {{"--telnet", "23", "--frobnicate"}, "unknown argument: --frobnicate"},
      {{"--help=yes"}, "--help takes no value"},
  };
  for (const auto& [args, named] : rows) {
    const auto parsed = parseServeOptions(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << named;
    const std::string& line = std::get<std::string>(parsed);
    EXPECT_NE(line.find(named), std::string::npos) << line;
    // Not even a trailing newline is allowed in the message.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace firedemo::serve
