#include "platform/terminal/picture_encoder.hpp"

#include <charconv>

namespace firedemo::terminal {

void appendNumber(std::string& out, int n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void beginImage(std::string& out, bool& clearFirst, int row, int column) {
  out += "\x1b[?2026h";
  if (clearFirst) {
    out += clearToBlack;
    clearFirst = false;
  }
  out += "\x1b[";
  appendNumber(out, row + 1);
  out += ';';
  appendNumber(out, column + 1);
  out += 'H';
}

}  // namespace firedemo::terminal
