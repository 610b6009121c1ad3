#include "platform/terminal/terminal_output.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "platform/posix/signals.hpp"

namespace firedemo::terminal {
namespace {

// After an end signal the last bytes wait at most this long for the
// terminal, so the program still ends at once.
constexpr auto lastBytesWaitWhenEnding = std::chrono::milliseconds(50);

}  // namespace

void TerminalOutput::open(int fd) {
  close();
  gone_ = false;
  blocking_ = false;
  if (const char* path = ::ttyname(fd)) fd_ = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // Without a name (a terminal of another mount namespace), the same file
  // opened anew through the process's own descriptor.
  if (fd_ < 0) fd_ = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    blocking_ = true;
  }
}

void TerminalOutput::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  unsent_.clear();
}

std::string_view TerminalOutput::write(std::string_view bytes, Clock::time_point deadline, bool endSignalStops) {
  while (!bytes.empty() && !gone_) {
    // On the blocking duplicate only an end signal cuts a write short; once
    // one came, what is left is for the caller.
    const ssize_t n = blocking_ ? posix::writeUnlessEnded(fd_, bytes) : ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (posix::EndSignals::received() != 0) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (endSignalStops || posix::EndSignals::received() == 0) {
        const posix::WaitResult waited = posix::waitFor(fd_, POLLOUT, deadline);
        if (waited == posix::WaitResult::ready) continue;
        if (waited == posix::WaitResult::timedOut || endSignalStops) break;
        deadline = std::min(deadline, Clock::now() + lastBytesWaitWhenEnding);
      }
      // The last bytes after an end signal: a short wait on the terminal
      // alone (the wake-up stays readable).
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (wait.count() <= 0) break;
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(wait.count()));
      continue;
    }
    gone_ = true;
  }
  return gone_ ? std::string_view{} : bytes;
}

bool TerminalOutput::send(std::string_view bytes, Clock::time_point deadline) {
  unsent_.assign(write(bytes, deadline, true));
  return unsent_.empty();
}

bool TerminalOutput::finishUnsent(Clock::time_point deadline) {
  if (unsent_.empty()) return true;
  const std::string rest = std::move(unsent_);
  return send(rest, deadline);
}

void TerminalOutput::sendLast(std::string_view bytes, Clock::duration wait) {
  unsent_.clear();
  if (posix::EndSignals::received() != 0) wait = std::min<Clock::duration>(wait, lastBytesWaitWhenEnding);
  const std::string_view rest = write(bytes, Clock::now() + wait, false);
  if (!rest.empty() && blocking_) posix::writeWithoutWaiting(fd_, rest);
}

}  // namespace firedemo::terminal
