#include "demo/fire.hpp"

#include <array>
#include <iterator>
#include <utility>

#include "services/input/rounding.hpp"
#include "services/text/text.hpp"

namespace firedemo {
namespace {

// The cell rule, compiled for each sampling mode and number of random draws
// (a column cell below the threshold row draws one, above it two; a jittered
// cell four) so that the inner loops carry no tests of either. The draws of a
// cell are taken in one call, in the order the rule uses them.
template <Sampling sampling, int draws>
[[gnu::always_inline]] inline void cellRule(Screen& screen, Random& random, std::int16_t x, std::int16_t y) {
  const std::array<float, draws> u = random.nextRandoms<draws>();
  const std::int16_t r = roundToInteger(u[0] * 2.0);
  std::int16_t value;
  if constexpr (sampling == Sampling::jittered) {
    // Each sum is formed in double precision, then stored as a single.
    const auto sx = static_cast<float>(x + u[1] * 1.0 - u[2] * 1.0);
    const auto sy = static_cast<float>(y + u[3] * 2.0);
    value = screen.readPixel(sx, sy);
  } else {
    std::int16_t d = 1;
    if constexpr (draws == 2) d = roundToInteger(u[1] * 2.0);
    value = screen.readPixel(x, static_cast<std::int16_t>(y + d));
  }
  // c = value + r, less 2 when r is 2: one step brighter only when r is 1.
  // r and the sample are random, so this is kept free of branches.
  const auto c = static_cast<std::int16_t>(value + (r == 1));
  const bool flame = static_cast<std::uint16_t>(c - fuelColour) <= hottestFlame - fuelColour;
  screen.plot(x, y, flame ? c : std::int16_t{0});
}

template <Sampling sampling, int draws>
[[gnu::always_inline]] inline void runRow(Screen& screen, Random& random, std::int16_t y, std::int16_t left,
                                         std::int16_t right) {
  for (std::int16_t x = left; x <= right; ++x) cellRule<sampling, draws>(screen, random, x, y);
}

// One region, its bounds known at compile time so that the screen's bounds
// tests on the cell itself fold away. The generator is a local copy (written
// back at the end): pixel stores are byte stores, which the compiler must
// assume could change any object in memory, so a state left there would be
// reloaded around every plot.
template <FireRegion r>
void runRegion(Screen& screen, Random& random) {
  Random generator = random;
  for (std::int16_t y = r.bottom; y >= r.top; --y) {
    if constexpr (r.sampling == Sampling::jittered) {
      runRow<Sampling::jittered, 4>(screen, generator, y, r.left, r.right);
    } else if (y < columnSamplingThresholdRow) {
      runRow<Sampling::column, 2>(screen, generator, y, r.left, r.right);
    } else {
      runRow<Sampling::column, 1>(screen, generator, y, r.left, r.right);
    }
  }
  random = generator;
}

template <std::size_t... i>
void runRegions(Screen& screen, Random& random, std::index_sequence<i...>) {
  (runRegion<fireRegions[i]>(screen, random), ...);
}

}  // namespace

void updateFireCell(Screen& screen, Random& random, std::int16_t x, std::int16_t y, Sampling sampling) {
  if (sampling == Sampling::jittered) {
    cellRule<Sampling::jittered, 4>(screen, random, x, y);
  } else if (y < columnSamplingThresholdRow) {
    cellRule<Sampling::column, 2>(screen, random, x, y);
  } else {
    cellRule<Sampling::column, 1>(screen, random, x, y);
  }
}

void fireFrame(Screen& screen, Random& random) {
  setCursor(screen, 10, 5);
  setTextColour(screen, fuelColour);
  printLine(screen, "vantrel");
  setCursor(screen, 14, 12);
  printLine(screen, "fire demo");
  runRegions(screen, random, std::make_index_sequence<std::size(fireRegions)>{});
}

}  // namespace firedemo
