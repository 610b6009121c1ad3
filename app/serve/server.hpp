#pragma once
// The server: one live demo, paced, its frames shared among every viewer
// (app/serve/shared_frames.hpp), and one event loop for the listeners, the
// viewers' sockets, the frames' deadlines and the end signals. Nothing in it
// waits but epoll_wait, which an end signal cuts short.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/serve/link.hpp"
#include "demo/pace.hpp"
#include "platform/net/sockets.hpp"

namespace firedemo::serve {

using SteadyClock = std::chrono::steady_clock;

// A viewer has this long to say what its terminal is.
inline constexpr auto negotiationTime = std::chrono::seconds(10);
// A viewer that takes none of the bytes waiting for it for this long is dropped.
inline constexpr auto idleTime = std::chrono::seconds(30);
// At the end, how long the viewers have to take their last bytes.
inline constexpr auto farewellTime = std::chrono::milliseconds(700);

inline constexpr std::string_view refusalLine = "too many viewers now; try again later\r\n";
inline constexpr std::string_view goodbyeLine = "firedemo-serve is stopping; goodbye.\r\n";

struct Listener {
  int fd = -1;
  bool ssh = false;
  net::Endpoint at;
};

// Makes the link of an accepted connection (it owns fd from then on); null,
// with the reason, when it cannot.
using LinkMaker = std::function<std::unique_ptr<Link>(int fd, std::string& whyNot)>;

struct ServerSettings {
  std::vector<Listener> listeners;
  long maxViewers = 1000;
  long maxPerAddress = 8;
  double framesPerSecond = defaultFramesPerSecond;
  std::optional<float> seedSeconds;  // the demo's seed time of day; none: the clock's
  LinkMaker telnet, ssh;
  // Where the record goes, one line at a time (standard error).
  std::function<void(const std::string&)> log;
};

// Runs until an end signal (posix::EndSignals, made by the caller); gives
// every viewer's terminal back and closes them. The exit status.
int runServer(ServerSettings settings);

}  // namespace firedemo::serve
