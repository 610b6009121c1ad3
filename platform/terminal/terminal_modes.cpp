#include "platform/terminal/terminal_modes.hpp"

#include <string_view>

namespace firedemo::terminal {

termios rawMode(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool supportsTrueColour(const char* colorterm) {
  if (colorterm == nullptr) return false;
  const std::string_view v(colorterm);
  return v == "truecolor" || v == "24bit";
}

}  // namespace firedemo::terminal
