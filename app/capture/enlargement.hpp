#pragma once
// The screen's picture enlarged for the PNG and the video: each pixel made
// K x K by nearest neighbour and, with the aspect, the rows repeated to the
// 4:3 shape a VGA monitor gave the picture.

#include <cstdint>
#include <span>
#include <vector>

#include "services/screen/screen.hpp"

namespace firedemo::capture {

struct Enlargement {
  int scale = 1;        // each pixel becomes scale x scale pixels
  bool aspect = false;  // Screen::aspectHeight rows per unit of scale instead of Screen::height
  friend bool operator==(const Enlargement&, const Enlargement&) = default;
};

constexpr int enlargedWidth(Enlargement e) { return Screen::width * e.scale; }
constexpr int enlargedHeight(Enlargement e) { return (e.aspect ? Screen::aspectHeight : Screen::height) * e.scale; }

// The screen row shown on row `row` of the picture. Without the aspect each
// screen row fills `scale` rows. With it, picture row r shows the screen row
// under the middle of r, floor((2r + 1) * height / (2 * aspectHeight * scale)):
// every screen row fills floor(6 * scale / 5) or one more picture rows, the
// longer ones spread evenly (at scale 1, every fifth row is doubled, the third
// of each group of five).
constexpr int sourceRow(int row, Enlargement e) {
  if (!e.aspect) return row / e.scale;
  return Screen::rowUnder(row, enlargedHeight(e));
}

// The enlarged picture's palette indices, row-major, into `out` (which holds
// enlargedWidth x enlargedHeight bytes).
void enlarge(const Screen::Pixels& pixels, Enlargement e, std::span<std::uint8_t> out);

inline std::vector<std::uint8_t> enlarge(const Screen::Pixels& pixels, Enlargement e) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(enlargedWidth(e)) * enlargedHeight(e));
  enlarge(pixels, e, out);
  return out;
}

}  // namespace firedemo::capture
