#include "platform/posix/io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/posix/signals.hpp"

namespace firedemo::posix {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool writeWithoutWaiting(int fd, std::string_view bytes) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const bool blocking = (flags & O_NONBLOCK) == 0;
  if (blocking) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const bool all = writeAll(fd, bytes);
  if (blocking) ::fcntl(fd, F_SETFL, flags);
  return all;
}

WaitResult waitFor(int fd, short events, std::optional<SteadyClock::time_point> deadline) {
  for (;;) {
    if (EndSignals::received() != 0) return WaitResult::ended;
    timespec left{};
    if (deadline) {
      const auto rest = std::chrono::ceil<std::chrono::nanoseconds>(*deadline - SteadyClock::now());
      if (rest.count() <= 0) return WaitResult::timedOut;
      left.tv_sec = static_cast<time_t>(rest.count() / 1'000'000'000);
      left.tv_nsec = static_cast<long>(rest.count() % 1'000'000'000);
    }
    pollfd watched[2] = {{EndSignals::wakeDescriptor(), POLLIN, 0}, {fd, events, 0}};
    const int n = ::ppoll(watched, 2, deadline ? &left : nullptr, nullptr);
    if (n < 0 && errno != EINTR) return fd >= 0 ? WaitResult::ready : WaitResult::timedOut;
    if (EndSignals::received() != 0 || watched[0].revents != 0) return WaitResult::ended;
    if (fd >= 0 && watched[1].revents != 0) return WaitResult::ready;
  }
}

bool sleepUntil(SteadyClock::time_point deadline) { return waitFor(-1, 0, deadline) != WaitResult::ended; }

}  // namespace firedemo::posix
