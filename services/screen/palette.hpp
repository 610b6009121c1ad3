#pragma once
// The 256-entry palette of 6-bit red, green and blue components, the
// standard VGA default palette, and the one rule by which every display
// widens a 6-bit component to 8 bits.

#include <array>
#include <cstdint>

namespace firedemo {

using ColourIndex = std::uint8_t;

struct PaletteEntry {
  std::uint8_t red, green, blue;  // 0-63 each
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

using Palette = std::array<PaletteEntry, 256>;

// The default palette, entries 0 to 255, built once.
const Palette& defaultPalette();

// 0-63 to 0-255 by repeating the top bits: 0 -> 0, 32 -> 130, 63 -> 255.
constexpr std::uint8_t widenComponent(std::uint8_t six) {
  return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

struct Rgb8 {
  std::uint8_t red, green, blue;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

constexpr Rgb8 widenEntry(PaletteEntry e) {
  return {widenComponent(e.red), widenComponent(e.green), widenComponent(e.blue)};
}

// A palette as 8-bit colours, index for index.
std::array<Rgb8, 256> widenPalette(const Palette& palette);

}  // namespace firedemo
