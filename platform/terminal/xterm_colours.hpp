#pragma once
// The 256 colours of xterm's indexed palette, and the nearest of them to a
// colour. Only the 6 x 6 x 6 cube (16-231) and the grey ramp (232-255) are
// used: terminals agree on those, while each has its own colours 0-15; and
// of the cube not its first six, 16-21 (black to blue), which colour schemes
// redefine (16 orange, in the common extension of a scheme to 16-21): black
// is the darkest grey, 232.

#include <cstdint>

#include "services/screen/palette.hpp"

namespace firedemo::terminal {

// The colour of index 16-255.
Rgb8 xtermColour(int index);

// The index, 22-255, of the colour nearest to `c` by a weighted distance of
// 8-bit components (red 3, green 4, blue 2), which follows the eye's
// sensitivity better than plain distance at the same cost.
std::uint8_t nearestXtermColour(Rgb8 c);

// The weighted squared distance nearestXtermColour minimises (inline: the
// palette mode's search for the nearest entry runs it in its inner loop).
inline constexpr int weightRed = 3, weightGreen = 4, weightBlue = 2;
inline int xtermColourDistance(Rgb8 a, Rgb8 b) {
  const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return weightRed * dr * dr + weightGreen * dg * dg + weightBlue * db * db;
}

}  // namespace firedemo::terminal
