// The generator's sequence and seeding, and the distributions of the values
// the fire draws from it, counted over one full period of 2^24 states.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "services/input/random.hpp"
#include "services/input/rounding.hpp"

namespace firedemo {
namespace {

// Pins the generator's first states and values, its reseeding and its batched draws, then steps it
// through all 2^24 states to count how often rounded draws give each offset. Tests place the state
// with setRandomState, advance it with nextRandom and read it back with randomState; the value
// drawn is the new state divided by 2^24. countOverPeriod feeds a formula with successive pairs of
// values.
constexpr std::uint32_t period = 1u << 24;

TEST(Random, FirstValuesWithoutSeeding) {
  Random random;
  EXPECT_EQ(random.randomState(), 0x050000u);
  const std::array<std::uint32_t, 3> states{11837123, 8949370, 9722709};
  const std::array<float, 3> values{0.7055475115776062f, 0.5334240198135376f, 0.5795186161994934f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(random.nextRandom(), values[i]);
    EXPECT_EQ(random.randomState(), states[i]);
  }
}

TEST(Random, SeedingReplacesBits8To23Only) {
  struct Case {
    std::uint32_t before;
    double seed;
    std::uint32_t after;
    std::uint32_t next;
  };
  // Bits 0 to 7 survive a seed: 0x123456 seeded with 0.0 leaves 0x56. The double 43200.0 begins
  // 0x40E51800, and 0x40E5 xor 0x1800 is the 0x58E5 expected in bits 8 to 23.
  const Case cases[] = {
      {0x050000, 0.0, 0x000000, 12820163},
      {0x050000, 43200.0, 0x58E500, 9236419},
      {0x123456, 0.0, 0x000056, (0x56u * Random::multiplier + Random::increment) & Random::mask},
  };
  for (const Case& c : cases) {
    Random random;
    random.setRandomState(c.before);
    random.seedRandom(c.seed);
    EXPECT_EQ(random.randomState(), c.after) << c.seed;
    random.nextRandom();
    EXPECT_EQ(random.randomState(), c.next) << c.seed;
  }
}

// The batched draws must be the single draws, in order, from any state,
// including states whose unmasked upper bits are set.
template <int count>
void expectBatchMatchesSingles(std::uint32_t start) {
  Random batch;
  Random single;
  batch.setRandomState(start);
  single.setRandomState(start);
  // Later rounds start from the state the previous batch left, so right values with a wrong stored
  // state fail too.
  for (int round = 0; round < 3; ++round) {
    const auto values = batch.template nextRandoms<count>();
    for (int k = 0; k < count; ++k) EXPECT_EQ(values[k], single.nextRandom()) << count << " " << start;
    EXPECT_EQ(batch.randomState(), single.randomState());
  }
}

TEST(Random, BatchedDrawsAreTheSingleDrawsInOrder) {
  for (const std::uint32_t start : {0x050000u, 0u, 0xFFFFFFu, 0x123456u}) {
    expectBatchMatchesSingles<1>(start);
    expectBatchMatchesSingles<2>(start);
    expectBatchMatchesSingles<4>(start);
  }
}

TEST(Random, FullPeriodVisitsEveryStateOnce) {
  Random random;
  random.setRandomState(0);
  std::uint32_t zeros = 0;
  float smallest = 1.0f, largest = 0.0f;
  for (std::uint32_t i = 0; i < period; ++i) {
    const float u = random.nextRandom();
    zeros += u == 0.0f;
    smallest = std::min(smallest, u);
    largest = std::max(largest, u);
    // Coming back to 0 before the last step would mean a shorter cycle; the last step itself must
    // land on 0.
    if (random.randomState() == 0 && i + 1 != period) FAIL() << "state 0 came back after " << i + 1;
  }
  EXPECT_EQ(random.randomState(), 0u);
  EXPECT_EQ(zeros, 1u);
  EXPECT_EQ(smallest, 0.0f);
  EXPECT_EQ(largest, static_cast<float>(period - 1) / static_cast<float>(period));
}

// Every state in turn as the first of the values a formula draws.
template <typename F>
std::array<std::uint32_t, 3> countOverPeriod(F offsetOf) {
  std::array<std::uint32_t, 3> counts{};
  Random random;
  for (std::uint32_t s = 0; s < period; ++s) {
    // State s stands for the draw that gave u1 = s / 2^24, so u2 is its true successor.
    random.setRandomState(s);
    const double u1 = static_cast<double>(s) / period;
    const double u2 = random.nextRandom();
    const int k = offsetOf(u1, u2);
    if (k < 0 || k > 2) {
      ADD_FAILURE() << "offset index " << k << " at state " << s;
      break;
    }
    ++counts[k];
  }
  return counts;
}

TEST(Random, RoundedDoubleValueOverPeriod) {
  // Ties go to even, so states 0 to 4194304 give 0 (4194305 of them), 4194305 to 12582911 give 1
  // and the rest give 2.
  const auto counts = countOverPeriod([](double u, double) { return int{roundToInteger(u * 2.0)}; });
  EXPECT_EQ(counts, (std::array<std::uint32_t, 3>{4194305, 8388607, 4194304}));
  EXPECT_EQ(roundToInteger(4194304.0 / period * 2.0), 0);   // the tie 0.5
  EXPECT_EQ(roundToInteger(12582912.0 / period * 2.0), 2);  // the tie 1.5
}

TEST(Random, DifferenceOfSuccessiveValuesOverPeriod) {
  const auto counts = countOverPeriod([](double u1, double u2) {
    const double d = u1 - u2;
    // An index of 3 makes countOverPeriod fail, so a difference of exactly 0.5 cannot pass
    // unnoticed.
    if (std::fabs(d) == 0.5) return 3;  // never
    return d < -0.5 ? 0 : d > 0.5 ? 2 : 1;
  });
  EXPECT_EQ(counts[0], 2097151u);
  EXPECT_EQ(counts[2], 2097152u);
}

}  // namespace
}  // namespace firedemo
