#pragma once
// The screen as an 8-bit palette PNG, optionally enlarged and stretched to
// the 4:3 shape a VGA monitor gave the screen's picture.

#include <cstdint>
#include <vector>

#include "app/capture/byte_sink.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::capture {

struct PngLayout {
  int scale = 1;        // 1-8: each pixel becomes scale x scale pixels
  bool aspect = false;  // Screen::aspectHeight rows per unit of scale instead of Screen::height
};

constexpr int pngWidth(PngLayout l) { return Screen::width * l.scale; }
constexpr int pngHeight(PngLayout l) { return (l.aspect ? Screen::aspectHeight : Screen::height) * l.scale; }

// The screen row shown on row `row` of the picture. Without --aspect each
// screen row fills `scale` rows. With it, picture row r shows the screen row
// under the middle of r, floor((2r + 1) * height / (2 * aspectHeight * scale)):
// every screen row fills floor(6 * scale / 5) or one more picture rows, the
// longer ones spread evenly (at scale 1, every fifth row is doubled, the third
// of each group of five).
constexpr int sourceRow(int row, PngLayout l) {
  if (!l.aspect) return row / l.scale;
  return (2 * row + 1) * Screen::height / (2 * pngHeight(l));
}

// The whole PNG file. Its only chunks are IHDR, PLTE (all 256 colours,
// widened by widenPalette), the sRGB intent, IDAT and IEND: no time stamp,
// so the same screen always gives the same bytes. Throws EncodeError.
std::vector<std::uint8_t> encodePng(const Screen::Pixels& pixels, const Palette& palette, PngLayout layout);

}  // namespace firedemo::capture
