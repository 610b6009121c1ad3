#pragma once
// Writes and waits on descriptors: one write loop that signal handlers may
// use, writes that never wait, and waits that the first end signal
// (signals.hpp) cuts short.

#include <chrono>
#include <optional>
#include <string_view>

namespace firedemo::posix {

using SteadyClock = std::chrono::steady_clock;

// Writes all of the bytes, retrying after interruptions; stops early when the
// descriptor fails. Async-signal-safe (write(2) only). True when all went.
bool writeAll(int fd, std::string_view bytes);

// Writes what the descriptor takes at once, never waiting, even when it is a
// blocking one (it is non-blocking for the length of the write, then as it
// was). Async-signal-safe: for the last bytes to a terminal that may have
// stopped reading. True when all went.
bool writeWithoutWaiting(int fd, std::string_view bytes);

enum class WaitResult { ready, timedOut, ended };

// Waits until `fd` is ready for `events` (or has an error or hung up; a
// negative fd is never ready), until the deadline (none: no limit), or until
// an end signal came (at once if one came before).
WaitResult waitFor(int fd, short events, std::optional<SteadyClock::time_point> deadline);

// Sleeps until the deadline; false when an end signal cut it short (or had
// come before).
bool sleepUntil(SteadyClock::time_point deadline);

}  // namespace firedemo::posix
