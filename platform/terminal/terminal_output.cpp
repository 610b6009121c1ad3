#include "platform/terminal/terminal_output.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"

namespace firedemo::terminal {
namespace {

// After an end signal the last bytes wait for a terminal that takes none
// for this long no further, so the program still ends soon.
constexpr auto lastBytesStallWhenEnding = std::chrono::milliseconds(200);

// The rest of a cut frame is finished to the end of its sequence when that
// is no further than this (a kitty chunk is); a longer rest (a sixel image)
// is dropped and its string ended at once.
constexpr std::size_t longestSequenceRest = 8192;

constexpr std::string_view stringTerminator = "\x1b\\";

// Where the sequence that `rest` continues ends: before the next ESC that
// starts a sequence, or after the next ST.
std::size_t sequenceEnd(std::string_view rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '\x1b') continue;
    return i + 1 < rest.size() && rest[i + 1] == '\\' ? i + 2 : i;
  }
  return rest.size();
}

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

std::string_view TerminalOutput::write(std::string_view bytes, SteadyClock::time_point deadline, bool endSignalStops) {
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
      }
      // The last bytes after an end signal: waits on the terminal alone (the
      // wake-up stays readable), while it keeps taking bytes.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
          std::min<SteadyClock::duration>(deadline - SteadyClock::now(), lastBytesStallWhenEnding));
      if (wait.count() <= 0) break;
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(wait.count())) == 0) break;
      continue;
    }
    gone_ = true;
  }
  return gone_ ? std::string_view{} : bytes;
}

bool TerminalOutput::send(std::string_view bytes, SteadyClock::time_point deadline) {
  unsent_.assign(write(bytes, deadline, true));
  return unsent_.empty();
}

bool TerminalOutput::finishUnsent(SteadyClock::time_point deadline) {
  if (unsent_.empty()) return true;
  const std::string rest = std::move(unsent_);
  return send(rest, deadline);
}

void TerminalOutput::sendLast(std::string_view bytes, std::string_view afterCut, SteadyClock::duration wait) {
  std::string last;
  if (!unsent_.empty()) {
    const std::size_t end = sequenceEnd(unsent_);
    last.assign(end <= longestSequenceRest ? std::string_view(unsent_).substr(0, end) : stringTerminator);
    last.append(afterCut);
    unsent_.clear();
  }
  last.append(bytes);
  if (fd_ < 0 || write(last, SteadyClock::now() + wait, false).empty()) return;
  // The terminal is too slow for the rest: the frame's bytes it has not
  // read yet make way for the last ones.
  ::tcflush(fd_, TCOFLUSH);
  last.assign(stringTerminator).append(afterCut).append(bytes);
  posix::writeWithoutWaiting(fd_, last);
}

}  // namespace firedemo::terminal
