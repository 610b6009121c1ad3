#include "app/serve/telnet_link.hpp"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace firedemo::serve {

bool trueColourTerminal(std::string_view type, std::string_view colorterm) {
  if (colorterm == "truecolor" || colorterm == "24bit") return true;
  const auto has = [&](std::string_view part) { return type.find(part) != std::string_view::npos; };
  // Types named for their 24-bit colour, and terminals that always have it.
  return has("direct") || has("truecolor") || has("24bit") || type == "xterm-kitty" || type == "alacritty" ||
         type.starts_with("foot") || type == "wezterm" || type == "xterm-ghostty";
}

TelnetLink::TelnetLink(int fd) : fd_(fd), replies_(net::TelnetProtocol::openingRequests()) {}

TelnetLink::~TelnetLink() {
  // What the client sent and nobody read would make the close a reset,
  // which can cost the client the last bytes sent to it.
  char buffer[4096];
  for (int i = 0; i < 16 && recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
  }
  close(fd_);
}

bool TelnetLink::receive(ViewerTerminal& terminal, std::string& why) {
  char buffer[4096];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) {
    why = "the viewer closed the connection";
    return false;
  }
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
    why = std::string("the connection failed: ") + std::strerror(errno);
    return false;
  }
  data_.clear();
  protocol_.read({buffer, static_cast<std::size_t>(n)}, data_, replies_);
  if (data_.find(' ') != std::string::npos) terminal.spaceBar = true;
  if (!terminal.known && protocol_.negotiated()) {
    terminal.known = true;
    protocol_.takeSizeChange();
    if (const auto size = protocol_.size()) {
      terminal.kind.columns = size->columns;
      terminal.kind.rows = size->rows;
    }
    terminal.type = protocol_.terminalType();
    terminal.kind.trueColour = trueColourTerminal(terminal.type, {});
  } else if (terminal.known && protocol_.takeSizeChange()) {
    terminal.kind.columns = protocol_.size()->columns;
    terminal.kind.rows = protocol_.size()->rows;
    terminal.resized = true;
  }
  return true;
}

std::string TelnetLink::takeReplies() { return std::exchange(replies_, {}); }

long TelnetLink::send(std::string_view bytes, std::string& why) {
  const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return n;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  why = std::string("the connection failed: ") + std::strerror(errno);
  return -1;
}

}  // namespace firedemo::serve

namespace firedemo::serve {

// The server has said all: the client sees the end and closes.
void TelnetLink::finish() { shutdown(fd_, SHUT_WR); }

}  // namespace firedemo::serve
