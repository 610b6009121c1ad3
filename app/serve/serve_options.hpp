#pragma once
// firedemo-serve's command line.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "demo/pace.hpp"
#include "platform/net/sockets.hpp"

namespace firedemo::serve {

inline constexpr long defaultMaxViewers = 1000;
inline constexpr long defaultMaxPerAddress = 8;
inline constexpr long mostViewers = 1'000'000;
// The server's pace unless --fps says otherwise, and the most it takes.
inline constexpr double defaultServeFramesPerSecond = defaultFramesPerSecond;
inline constexpr double maxServeFramesPerSecond = 100.0;

struct ServeOptions {
  std::vector<net::Endpoint> telnet, ssh;
  std::optional<std::string> hostKey;  // --host-key; none: under $XDG_STATE_HOME
  std::optional<long> maxViewers;      // none: the default, fitted to the open-file limit
  long maxPerAddress = defaultMaxPerAddress;
  double framesPerSecond = defaultServeFramesPerSecond;
  bool help = false, version = false;
};

// The arguments after the program's name; on a bad one, the line that names it.
std::variant<ServeOptions, std::string> parseServeOptions(const std::vector<std::string>& args);

// What --help prints.
std::string serveHelp();

}  // namespace firedemo::serve
