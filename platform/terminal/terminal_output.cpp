#include "platform/terminal/terminal_output.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace firedemo::terminal {

void TerminalOutput::open(int fd) {
  close();
  gone_ = false;
  if (const char* path = ::ttyname(fd)) fd_ = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

void TerminalOutput::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  unsent_.clear();
}

bool TerminalOutput::send(std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty() && !gone_) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (wait.count() <= 0) break;
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(wait.count()));
      continue;
    }
    gone_ = true;
  }
  unsent_.assign(gone_ ? std::string_view{} : bytes);
  return unsent_.empty();
}

bool TerminalOutput::finishUnsent(Clock::time_point deadline) {
  if (unsent_.empty()) return true;
  const std::string rest = std::move(unsent_);
  return send(rest, deadline);
}

}  // namespace firedemo::terminal
