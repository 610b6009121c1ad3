#include "services/screen/palette.hpp"

namespace firedemo {
namespace {

// One 24-entry hue wheel from its five levels l0 < ... < l4.
void addWheel(Palette& p, int& n, const std::array<std::uint8_t, 5>& l) {
  const auto put = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) { p[n++] = {r, g, b}; };
  for (int i = 0; i <= 3; ++i) put(l[i], l[0], l[4]);      // red rising, blue full
  for (int i = 4; i >= 1; --i) put(l[4], l[0], l[i]);      // blue falling, red full
  for (int i = 0; i <= 3; ++i) put(l[4], l[i], l[0]);      // green rising, red full
  for (int i = 4; i >= 1; --i) put(l[i], l[4], l[0]);      // red falling, green full
  for (int i = 0; i <= 3; ++i) put(l[0], l[4], l[i]);      // blue rising, green full
  for (int i = 4; i >= 1; --i) put(l[0], l[i], l[4]);      // green falling, blue full
}

Palette buildDefaultPalette() {
  Palette p{};
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t bright = (i & 8) ? 21 : 0;
    p[i] = {static_cast<std::uint8_t>(((i & 4) ? 42 : 0) + bright),
            static_cast<std::uint8_t>(((i & 2) ? 42 : 0) + bright),
            static_cast<std::uint8_t>(((i & 1) ? 42 : 0) + bright)};
  }
  p[6] = {42, 21, 0};  // brown, not dark yellow
  constexpr std::array<std::uint8_t, 16> greys{0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {greys[i], greys[i], greys[i]};
  constexpr std::array<std::array<std::uint8_t, 5>, 9> wheels{{
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  }};
  int n = 32;
  for (const auto& w : wheels) addWheel(p, n, w);
  // n is now 248; entries 248-255 stay black.
  return p;
}

}  // namespace

const Palette& defaultPalette() {
  static const Palette palette = buildDefaultPalette();
  return palette;
}

std::array<Rgb8, 256> widenPalette(const Palette& palette) {
  std::array<Rgb8, 256> out{};
  for (std::size_t i = 0; i < palette.size(); ++i) out[i] = widenEntry(palette[i]);
  return out;
}

}  // namespace firedemo
