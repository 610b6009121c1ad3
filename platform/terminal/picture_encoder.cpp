/*
 * Appends the parts that image frames share to a caller's string and picks the palette index for
 * their margins. beginImage opens a synchronized update and leaves it open, so the caller must
 * close it after the image.
 */
#include "platform/terminal/picture_encoder.hpp"

#include <charconv>

namespace firedemo::terminal {

void appendNumber(std::string& out, int n) {
  // Holds the 11 characters of -2147483648; to_chars adds no null.
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

int marginIndex(const std::array<bool, 256>& used, const std::array<Rgb8, 256>& colours, bool& blacken) {
  blacken = false;
  for (int i = 0; i < 256; ++i) {
    if (colours[static_cast<std::size_t>(i)] == Rgb8{0, 0, 0}) return i;
  }
  for (int i = 0; i < 256; ++i) {
    if (!used[static_cast<std::size_t>(i)]) {
      blacken = true;
      return i;
    }
  }
  // Added as int, so bright colours do not wrap at 255; on a tie the lower index stays.
  const auto sum = [](Rgb8 c) { return c.red + c.green + c.blue; };
  int darkest = 0;
  for (int i = 1; i < 256; ++i) {
    if (sum(colours[static_cast<std::size_t>(i)]) < sum(colours[static_cast<std::size_t>(darkest)])) darkest = i;
  }
  return darkest;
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
