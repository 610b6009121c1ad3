#include "demo/fire.hpp"

#include "services/input/rounding.hpp"
#include "services/text/text.hpp"

namespace firedemo {

void updateFireCell(Screen& screen, Random& random, std::int16_t x, std::int16_t y, Sampling sampling) {
  const std::int16_t r = roundToInteger(random.nextRandom() * 2.0);
  std::int16_t value;
  if (sampling == Sampling::jittered) {
    // Each sum is formed in double precision, then stored as a single.
    const double u1 = random.nextRandom();
    const double u2 = random.nextRandom();
    const auto sx = static_cast<float>(x + u1 * 1.0 - u2 * 1.0);
    const auto sy = static_cast<float>(y + random.nextRandom() * 2.0);
    value = screen.readPixel(sx, sy);
  } else {
    const std::int16_t d =
        y < columnSamplingThresholdRow ? roundToInteger(random.nextRandom() * 2.0) : std::int16_t{1};
    value = screen.readPixel(x, static_cast<std::int16_t>(y + d));
  }
  auto c = static_cast<std::int16_t>(value + r);
  if (r == 2) c = static_cast<std::int16_t>(c - 2);
  if (c > hottestFlame || c < fuelColour) c = 0;
  screen.plot(x, y, c);
}

void fireFrame(Screen& screen, Random& random) {
  setCursor(screen, 10, 5);
  setTextColour(screen, fuelColour);
  printLine(screen, "vantrel");
  setCursor(screen, 14, 12);
  printLine(screen, "fire demo");
  for (const FireRegion& region : fireRegions) {
    for (std::int16_t y = region.bottom; y >= region.top; --y) {
      for (std::int16_t x = region.left; x <= region.right; ++x) {
        updateFireCell(screen, random, x, y, region.sampling);
      }
    }
  }
}

}  // namespace firedemo
