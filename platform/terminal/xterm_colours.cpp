#include "platform/terminal/xterm_colours.hpp"

#include <array>

namespace firedemo::terminal {
namespace {

constexpr std::array<int, 6> cubeLevel{0, 95, 135, 175, 215, 255};

// The cube level nearest to an 8-bit component (the midpoints between levels
// are 47.5, 115, 155, 195 and 235).
int nearestCubeStep(int v) {
  if (v < 48) return 0;
  if (v < 115) return 1;
  return (v - 35) / 40;  // 115-154 -> 2, 155-194 -> 3, 195-234 -> 4, 235-255 -> 5
}

}  // namespace

Rgb8 xtermColour(int index) {
  if (index >= 232) {
    const auto g = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {g, g, g};
  }
  const int i = index - 16;
  return {static_cast<std::uint8_t>(cubeLevel[i / 36]), static_cast<std::uint8_t>(cubeLevel[i / 6 % 6]),
          static_cast<std::uint8_t>(cubeLevel[i % 6])};
}

std::uint8_t nearestXtermColour(Rgb8 c) {
  // The distance is a weighted sum over the components, so the nearest cube
  // colour takes the nearest level in each component; the nearest grey is
  // the ramp step nearest to the weighted mean (the distance is convex in
  // the grey level).
  const int red = nearestCubeStep(c.red), green = nearestCubeStep(c.green), blue = nearestCubeStep(c.blue);
  int cube = 16 + 36 * red + 6 * green + blue;
  if (red == 0 && green == 0) {
    // 16-21 are left out: the nearest of the rest has red or green one
    // level up (the distance is convex in each level).
    const int redUp = 52 + blue, greenUp = 22 + blue;
    cube = xtermColourDistance(c, xtermColour(redUp)) < xtermColourDistance(c, xtermColour(greenUp)) ? redUp : greenUp;
  }
  const int weightedSum = weightRed * c.red + weightGreen * c.green + weightBlue * c.blue;
  const int weights = weightRed + weightGreen + weightBlue;
  // Ramp level 8 + 10 k nearest to mean = weightedSum / weights.
  int k = (weightedSum - 8 * weights + 5 * weights) / (10 * weights);
  if (weightedSum < 8 * weights) k = 0;
  if (k > 23) k = 23;
  int grey = 232 + k;
  // The rounding above may be one step off at a midpoint; compare neighbours.
  for (const int other : {grey - 1, grey + 1}) {
    if (other >= 232 && other <= 255 && xtermColourDistance(c, xtermColour(other)) < xtermColourDistance(c, xtermColour(grey))) {
      grey = other;
    }
  }
  return static_cast<std::uint8_t>(xtermColourDistance(c, xtermColour(grey)) < xtermColourDistance(c, xtermColour(cube)) ? grey : cube);
}

}  // namespace firedemo::terminal
