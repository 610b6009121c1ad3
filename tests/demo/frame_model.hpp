#pragma once
// The demo written a second time, as plainly as it can be said, to compare
// the real frames with: the default palette, the fuel line, the seed, the
// generator, the captions, the three fire regions, the message bar and its
// 18 lines. It shares no code with the demo or its services; its glyphs come
// from the console font file itself. It is slow and means to be obvious.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "services/screen/palette.hpp"
#include "tests/support/console_font.hpp"

namespace firedemo::model {

inline constexpr int width = 320, height = 200;

// The 18 message lines, spaces and all.
inline const std::array<std::string, 18> messageLines = {
    "     This is a simple demo coded         ",
    "    by me : vantrel '99 and it's            ",
    "   made in pixtel... I hope U enjoy          ",
    "   this simple demo whith fire effect       ",
    "      and a little fake scroller.            ",
    "        for all U want: e-mail:            ",
    "         demo99@example.org                 ",
    "  don't forget I'm a beginner but if        ",
    "    U want my other prog => e-mail.         ",
    "     greetz to all the people which         ",
    "  distribute their source or help the    ",
    " newbies whith tutor so greet to Pellum, ",
    "   Tobiah Marle, all the people of the     ",
    " french demoscene and you and the other    ",
    "          people I forgot......         ",
    "          for suggest and other:        ",
    "    e-mail me at:  demo99@example.org  ",
    "   .......---=== THE END ===---....... ",
};

// The nearest integer, a half going to the even neighbour.
inline long nearestEven(double v) {
  const double below = std::floor(v);
  const double rest = v - below;
  auto n = static_cast<long>(below);
  if (rest > 0.5 || (rest == 0.5 && n % 2 != 0)) ++n;
  return n;
}

// The standard VGA default palette, from its layout.
inline Palette defaultPalette() {
  Palette p{};
  for (int i = 0; i < 16; ++i) {
    const auto level = [&](int bit) { return static_cast<std::uint8_t>((i & bit ? 42 : 0) + (i & 8 ? 21 : 0)); };
    p[i] = {level(4), level(2), level(1)};
  }
  p[6] = {42, 21, 0};
  const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {std::uint8_t(greys[i]), std::uint8_t(greys[i]), std::uint8_t(greys[i])};
  const int wheels[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                            {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                            {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int entry = 32;
  for (const auto& l : wheels) {
    const auto add = [&](int r, int g, int b) { p[entry++] = {std::uint8_t(l[r]), std::uint8_t(l[g]), std::uint8_t(l[b])}; };
    for (int k = 0; k < 4; ++k) add(k, 0, 4);      // red rising
    for (int k = 4; k > 0; --k) add(4, 0, k);      // blue falling
    for (int k = 0; k < 4; ++k) add(4, k, 0);      // green rising
    for (int k = 4; k > 0; --k) add(k, 4, 0);      // red falling
    for (int k = 0; k < 4; ++k) add(0, 4, k);      // blue rising
    for (int k = 4; k > 0; --k) add(0, k, 4);      // green falling
  }
  return p;  // 248-255 stay black
}

class Demo {
 public:
  // Set-up: the table, the counter at 1, a black screen with the default
  // palette, the fuel line and the seed from `seconds`.
  Demo(float seconds, const testing::ConsoleFont& font) : font_(font) {
    for (int x = 1; x <= 320; ++x) plot(x, 199, 40);
    const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(seconds));
    const auto high = static_cast<std::uint32_t>(bits >> 32);
    state_ = (((high >> 16) ^ (high & 0xFFFF)) << 8) | (state_ & 0xFF);
  }

  void frame() {
    // The captions, in colour 40, then the three regions.
    setCursor(10, 5);
    colour_ = 40;
    printLine("vantrel");
    setCursor(14, 12);
    printLine("fire demo");
    for (int y = 105; y >= 90; --y)
      for (int x = 83; x <= 155; ++x) fireCell(x, y, true);
    for (int y = 73; y >= 55; --y)
      for (int x = 30; x <= 85; ++x) fireCell(x, y, true);
    for (int y = 198; y >= 150; --y)
      for (int x = 1; x <= 320; ++x) fireCell(x, y, false);

    // The message bar.
    setCursor(2, 4);
    ++counter_;
    if (counter_ == 2) line_ = 1;
    for (int n = 2; n <= 18; ++n)
      if (counter_ == 10 * (n - 1)) line_ = n;
    if (counter_ == 200) counter_ = 1;
    printLine(messageLines[line_ - 1]);
    for (int x = 10; x <= 310; ++x)
      for (int y = 16; y <= 23; ++y)
        if (read(x, y) != 0) plot(x, y, 2 * y);
    for (int x = 1; x <= 320; ++x)
      for (int y = 14; y <= 30; ++y)
        if (read(x, y) == 0) plot(x, y, y + 3);
  }

  const std::array<std::uint8_t, width * height>& pixels() const { return pixels_; }
  int line() const { return line_; }  // the message line shown, 1-18

 private:
  int read(long x, long y) const { return x < 0 || x >= width || y < 0 || y >= height ? -1 : pixels_[width * y + x]; }
  void plot(int x, int y, int c) {
    if (x >= 0 && x < width && y >= 0 && y < height) pixels_[width * y + x] = static_cast<std::uint8_t>(c & 0xFF);
  }

  float random() {
    state_ = static_cast<std::uint32_t>((std::uint64_t{state_} * 16598013 + 12820163) % 16777216);
    return static_cast<float>(state_) / 16777216.0f;
  }

  void fireCell(int x, int y, bool jittered) {
    const long r = nearestEven(random() * 2.0);
    int value;
    if (jittered) {
      const double u1 = random(), u2 = random();
      const auto sx = static_cast<float>(x + u1 * 1.0 - u2 * 1.0);
      const auto sy = static_cast<float>(y + random() * 2.0);
      value = read(nearestEven(sx), nearestEven(sy));
    } else {
      const long d = y < 190 ? nearestEven(random() * 2.0) : 1;
      value = read(x, y + d);
    }
    long c = value + r;
    if (r == 2) c -= 2;
    if (c > 45 || c < 40) c = 0;
    plot(x, y, static_cast<int>(c));
  }

  void setCursor(int row, int column) {
    row_ = row;
    column_ = column;
  }
  void endLine() {
    column_ = 1;
    if (row_ >= 24) ADD_FAILURE() << "the demo's prints never reach the scrolling rows";
    ++row_;
  }
  void printLine(const std::string& text) {
    if (static_cast<int>(text.size()) > 41 - column_ && column_ != 1) endLine();
    for (const char ch : text) {
      if (column_ == 41) endLine();
      const auto glyph = font_[static_cast<unsigned char>(ch)];
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
          plot(8 * (column_ - 1) + b, 8 * (row_ - 1) + r, (glyph[r] >> (7 - b)) & 1 ? colour_ : 0);
      ++column_;
    }
    endLine();
  }

  const testing::ConsoleFont& font_;
  std::array<std::uint8_t, width * height> pixels_{};
  std::uint32_t state_ = 0x050000;
  int counter_ = 1;
  int line_ = 0;
  int row_ = 1, column_ = 1, colour_ = 15;
};

}  // namespace firedemo::model
