/*
 * Computes modes, restoring bytes and yes/no answers from its arguments alone and touches no
 * terminal; TerminalHandover applies the modes and stores the bytes for its handlers.
 */
#include "platform/terminal/terminal_modes.hpp"

#include <string>
#include <string_view>

namespace firedemo::terminal {

termios rawMode(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CSIZE is a mask of several bits, so it is cleared before CS8 is set, or the old size could mix
  // in.
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // With both zero, read gives 0 bytes when nothing waits, so TerminalKeys::readSome polls first.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

std::string paletteRestoreBytes(const ReportedPalette& reported) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < reported.size(); ++i) {
    const ReportedColour& c = reported[i];
    out += c.reported ? "\x1b]4;" : "\x1b]104;";
    out += std::to_string(i);
    if (c.reported) {
      out += ";rgb:";
      for (const std::uint16_t v : {c.red, c.green, c.blue}) {
        // Highest digit first, leading zeros kept: 0x0a5f gives "0a5f".
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(v >> shift) & 15];
        out += '/';
      }
      out.pop_back();
    }
    out += "\x1b\\";
  }
  return out;
}

bool supportsTrueColour(const char* colorterm) {
  if (colorterm == nullptr) return false;
  const std::string_view v(colorterm);
  return v == "truecolor" || v == "24bit";
}

bool localeIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  std::string_view name;
  for (const char* v : {lcAll, lcCtype, lang}) {
    if (v != nullptr && *v != '\0') {
      name = v;
      break;
    }
  }
  // The codeset follows the '.', before any '@' modifier: "UTF-8" or "utf8"
  // in any case.
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string codeset;
  // For "en_US.UTF-8@euro" the count is 11 - 5 - 1 = 5; without '@' it stays huge and substr stops
  // at the end.
  for (const char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
    if (c != '-') codeset += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return codeset == "utf8";
}

}  // namespace firedemo::terminal
