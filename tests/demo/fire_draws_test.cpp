// The fire's cell rule over the generator: from every state of one full
// period of 2^24 in turn, which neighbouring cell the jittered rule reads.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "demo/fire.hpp"
#include "platform/headless/headless_display.hpp"
#include "services/input/random.hpp"
#include "services/input/rounding.hpp"
#include "services/screen/screen.hpp"

namespace firedemo {
namespace {

constexpr std::uint32_t period = 1u << 24;

// The fire's own cell rule from every state of the generator in turn, on a
// screen whose cells around (x, y) hold 40, 41 or 42 by their column offset
// (-1, 0, +1) or row offset (0, 1, 2): the cell's new value tells which one
// the rule read. Over the period, the rule's draws take every pair of
// successive values once.
std::array<std::uint32_t, 3> sampledOffsetsOverPeriod(std::int16_t x, std::int16_t y, bool byColumn) {
  headless::HeadlessDisplay display;
  Screen screen(display);
  screen.setScreenMode(13);
  const auto valueAt = [&](int dx, int dy) { return static_cast<std::int16_t>(40 + (byColumn ? dx + 1 : dy)); };
  for (int dy = 0; dy <= 2; ++dy)
    for (int dx = -1; dx <= 1; ++dx) screen.plot(static_cast<std::int16_t>(x + dx), static_cast<std::int16_t>(y + dy), valueAt(dx, dy));
  std::array<std::uint32_t, 3> counts{};
  Random random;
  for (std::uint32_t s = 0; s < period; ++s) {
    random.setRandomState(s);
    // The rule's first draw decides whether the cell grows one brighter.
    Random first = random;
    const bool brighter = roundToInteger(first.nextRandom() * 2.0) == 1;
    updateFireCell(screen, random, x, y, Sampling::jittered);
    const int k = screen.readPixel(x, y) - 40 - (brighter ? 1 : 0);
    screen.plot(x, y, valueAt(0, 0));
    if (k < 0 || k > 2) {
      ADD_FAILURE() << "read value " << k + 40 << " at state " << s;
      break;
    }
    ++counts[static_cast<std::size_t>(k)];
  }
  return counts;
}

TEST(Random, JitteredColumnOffsetsOverPeriod) {
  struct Case {
    int x;
    std::array<std::uint32_t, 3> counts;  // offsets -1, 0, +1
  };
  const Case cases[] = {
      {101, {2097183, 12582849, 2097184}},
      {65, {2097183, 12582849, 2097184}},
      {127, {2097183, 12582849, 2097184}},
      {100, {2097119, 12582977, 2097120}},
      {66, {2097119, 12582977, 2097120}},
      {130, {2097087, 12583041, 2097088}},
      {154, {2097087, 12583041, 2097088}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sampledOffsetsOverPeriod(static_cast<std::int16_t>(c.x), 95, true), c.counts) << "x = " << c.x;
  }
}

TEST(Random, JitteredRowOffsetsOverPeriod) {
  struct Case {
    int y;
    std::array<std::uint32_t, 3> counts;  // offsets 0, 1, 2
  };
  const Case cases[] = {
      {100, {4194337, 8388543, 4194336}},
      {64, {4194337, 8388543, 4194336}},
      {101, {4194272, 8388673, 4194271}},
      {125, {4194272, 8388673, 4194271}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sampledOffsetsOverPeriod(100, static_cast<std::int16_t>(c.y), false), c.counts) << "y = " << c.y;
  }
}

}  // namespace
}  // namespace firedemo
