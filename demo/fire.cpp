#include "demo/fire.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The region loops below give exactly what the rule above gives cell by
// cell, with the per-call work of the services taken out of the loop: the
// mode is checked once per region, the draws of a stretch of cells are made
// from independent jumps instead of one long chain, the rounding of a doubled
// draw is done on its integer state, and pixels are read and written in the
// screen's array directly. The region's last cell goes through the rule
// itself, so the last point is where the rule's last plot leaves it.

constexpr int chunkCells = 64;
constexpr int lanes = 8;

// The jumps of 1 to `lanes` steps, and of `lanes` steps for each lane.
constexpr auto laneStarts = [] {
  std::array<Random::Jump, lanes> j{};
  for (int k = 0; k < lanes; ++k) j[k] = Random::jumpAhead(k + 1);
  return j;
}();
constexpr Random::Jump laneStride = Random::jumpAhead(lanes);

// Fills states[0..count) with the next `count` states after `state` and
// returns the last. Each lane's chain steps `lanes` draws at a time, so the
// lanes proceed independently.
inline std::uint32_t drawStates(std::uint32_t state, std::uint32_t* states, int count) {
  for (int k = 0; k < lanes && k < count; ++k) states[k] = state * laneStarts[k].multiplier + laneStarts[k].increment;
  for (int j = lanes; j < count; ++j) states[j] = states[j - lanes] * laneStride.multiplier + laneStride.increment;
  return states[count - 1] & Random::mask;
}

// The value of a state, as nextRandom gives it, widened to double (exact).
inline double exactValue(std::uint32_t state) {
  return static_cast<double>(static_cast<std::int32_t>(state & Random::mask)) * 0x1p-24;
}

inline std::int16_t pixelOrOff(const ColourIndex* px, int x, int y) {
  return Screen::onScreen(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)) ? px[Screen::index(x, y)]
                                                                                      : std::int16_t{-1};
}

inline void store(ColourIndex* px, int x, int y, int sampled, int r) {
  const int c = sampled + r;
  const bool flame = static_cast<unsigned>(c - fuelColour) <= static_cast<unsigned>(hottestFlame - fuelColour);
  if (Screen::onScreen(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y))) {
    px[Screen::index(x, y)] = static_cast<ColourIndex>(flame ? c : 0);
  }
}

template <Sampling sampling, int draws>
void runStretch(ColourIndex* px, std::uint32_t& state, int y, int left, int count) {
  std::uint32_t states[chunkCells * draws];
  for (int from = 0; from < count; from += chunkCells) {
    const int cells = count - from < chunkCells ? count - from : chunkCells;
    state = drawStates(state, states, cells * draws);
    for (int i = 0; i < cells; ++i) {
      const int x = left + from + i;
      const std::uint32_t* u = states + i * draws;
      int sampled;
      if constexpr (sampling == Sampling::jittered) {
        // As the rule: each sum in double precision, stored as a single,
        // then rounded to the nearest pixel; the sums stay far inside the
        // coordinate range.
        const double u1 = exactValue(u[1]), u2 = exactValue(u[2]), u3 = exactValue(u[3]);
        const auto sx = static_cast<float>(x + u1 * 1.0 - u2 * 1.0);
        const auto sy = static_cast<float>(y + u3 * 2.0);
        sampled = pixelOrOff(px, static_cast<std::int16_t>(std::lrint(sx)), static_cast<std::int16_t>(std::lrint(sy)));
      } else if constexpr (draws == 2) {
        sampled = pixelOrOff(px, x, y + doubledDrawRounded(u[1] & Random::mask));
      } else {
        sampled = pixelOrOff(px, x, y + 1);
      }
      store(px, x, y, sampled, doubledDrawIsOne(u[0] & Random::mask));
    }
  }
}

#if defined(__SSE2__)
// Sixteen column cells of one row at a time. The cells of a row only read
// their own column (rows y to y + 2, the ones below already done this frame)
// and only write row y, so they are independent of each other.

// The low 32 bits of each lane's product.
inline __m128i multiplyLanes(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// For cell i of a group of 16 (lanes of vector i / 4), the jump from the
// state before the group to the cell's first draw, and the jump over a group.
template <int draws>
struct GroupJumps {
  std::array<std::uint32_t, 16> multiplier{}, increment{};
  Random::Jump stride{};
  constexpr GroupJumps() {
    for (int i = 0; i < 16; ++i) {
      const Random::Jump j = Random::jumpAhead(i * draws + 1);
      multiplier[i] = j.multiplier;
      increment[i] = j.increment;
    }
    stride = Random::jumpAhead(16 * draws);
  }
};
template <int draws>
constexpr GroupJumps<draws> groupJumps{};

// Packs four vectors of 32-bit masks (0 or -1) into sixteen byte masks.
inline __m128i packMasks(const __m128i m[4]) {
  return _mm_packs_epi16(_mm_packs_epi32(m[0], m[1]), _mm_packs_epi32(m[2], m[3]));
}

// `groups` groups of 16 cells from x, row y and x .. x + 16 * groups - 1 on
// the screen. `below1` and `below2` are rows y + 1 and y + 2 at column 0,
// or a row of 255 (off the screen: the sample is -1) where they are not.
template <int draws>
void columnGroups(ColourIndex* px, std::uint32_t& state, int y, int x, int groups, const ColourIndex* below1,
                  const ColourIndex* below2) {
  const GroupJumps<draws>& jumps = groupJumps<draws>;
  const __m128i mask = _mm_set1_epi32(static_cast<int>(Random::mask));
  const __m128i half = _mm_set1_epi32(static_cast<int>(doubledHalfState));
  const __m128i belowThreeHalves = _mm_set1_epi32(static_cast<int>(3 * doubledHalfState - 1));
  const __m128i strideMultiplier = _mm_set1_epi32(static_cast<int>(jumps.stride.multiplier));
  const __m128i strideIncrement = _mm_set1_epi32(static_cast<int>(jumps.stride.increment));
  const __m128i stepMultiplier = _mm_set1_epi32(static_cast<int>(Random::multiplier));
  const __m128i stepIncrement = _mm_set1_epi32(static_cast<int>(Random::increment));
  const __m128i fuel = _mm_set1_epi8(static_cast<char>(fuelColour));
  const __m128i flameSpan = _mm_set1_epi8(static_cast<char>(hottestFlame - fuelColour));

  // first[v]: the first draws of cells 4v .. 4v + 3 of the current group.
  __m128i first[4];
  const __m128i from = _mm_set1_epi32(static_cast<int>(state));
  for (int v = 0; v < 4; ++v) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(jumps.multiplier.data() + 4 * v));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(jumps.increment.data() + 4 * v));
    first[v] = _mm_add_epi32(multiplyLanes(from, m), c);
  }
  __m128i last = first[3];
  ColourIndex* row = px + Screen::index(x, y);
  for (int g = 0; g < groups; ++g, x += 16, row += 16) {
    __m128i one[4], mid[4];
    for (int v = 0; v < 4; ++v) {
      const __m128i a = _mm_and_si128(first[v], mask);
      one[v] = _mm_andnot_si128(_mm_cmpgt_epi32(a, belowThreeHalves), _mm_cmpgt_epi32(a, half));
      if constexpr (draws == 2) {
        last = _mm_add_epi32(multiplyLanes(first[v], stepMultiplier), stepIncrement);
        const __m128i b = _mm_and_si128(last, mask);
        // -1 for a rounded 1, -2 for a rounded 2, as 32-bit sums of masks
        mid[v] = _mm_add_epi32(_mm_cmpgt_epi32(b, half), _mm_cmpgt_epi32(b, belowThreeHalves));
      } else {
        last = first[v];
      }
      first[v] = _mm_add_epi32(multiplyLanes(first[v], strideMultiplier), strideIncrement);
    }
    const __m128i r = packMasks(one);
    __m128i sampled = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below1 + x));
    if constexpr (draws == 2) {
      const __m128i d = packMasks(mid);
      const __m128i isOne = _mm_cmpeq_epi8(d, _mm_set1_epi8(-1));
      const __m128i isTwo = _mm_cmpeq_epi8(d, _mm_set1_epi8(-2));
      const __m128i isZero = _mm_cmpeq_epi8(d, _mm_setzero_si128());
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
      const __m128i twoBelow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below2 + x));
      sampled = _mm_or_si128(_mm_or_si128(_mm_and_si128(isZero, here), _mm_and_si128(isOne, sampled)),
                             _mm_and_si128(isTwo, twoBelow));
    }
    // c = sample + r in bytes (a sample of -1 gives 255 or 0: never a flame)
    const __m128i c = _mm_sub_epi8(sampled, r);
    const __m128i t = _mm_sub_epi8(c, fuel);
    const __m128i flame = _mm_cmpeq_epi8(_mm_min_epu8(t, flameSpan), t);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_and_si128(c, flame));
  }
  state = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(last, _MM_SHUFFLE(3, 3, 3, 3)))) & Random::mask;
}
#endif

// One row's cells from `left`, `count` of them.
template <Sampling sampling, int draws>
void runRow(ColourIndex* px, std::uint32_t& state, int y, int left, int count) {
#if defined(__SSE2__)
  if constexpr (sampling == Sampling::column) {
    const int from = left > 0 ? left : 0;
    const int to = left + count < Screen::width ? left + count : Screen::width;  // exclusive
    const int groups = Screen::onScreen(0, static_cast<std::int16_t>(y)) && to > from ? (to - from) / 16 : 0;
    if (groups > 0) {
      ColourIndex offScreen[Screen::width];
      if (y + 2 >= Screen::height) std::fill(std::begin(offScreen), std::end(offScreen), ColourIndex{255});
      const auto rowAt = [&](int v) -> const ColourIndex* {
        return v < Screen::height ? px + Screen::index(0, v) : offScreen;
      };
      runStretch<sampling, draws>(px, state, y, left, from - left);
      columnGroups<draws>(px, state, y, from, groups, rowAt(y + 1), rowAt(y + 2));
      const int done = from - left + 16 * groups;
      runStretch<sampling, draws>(px, state, y, left + done, count - done);
      return;
    }
  }
#endif
  runStretch<sampling, draws>(px, state, y, left, count);
}

template <Sampling sampling>
void runRegion(Screen& screen, Random& random, const FireRegion& region) {
  const FireRegion r = region;
  if (r.bottom < r.top || r.left > r.right) return;
  if (screen.mode() != Screen::graphicsMode) {
    // The first cell's read raises the error the rule would.
    updateFireCell(screen, random, r.left, r.bottom, sampling);
  }
  ColourIndex* px = screen.pixels().data();
  std::uint32_t state = random.randomState();
  const int width = r.right - r.left + 1;
  for (int y = r.bottom; y >= r.top; --y) {
    const int count = y == r.top ? width - 1 : width;
    if constexpr (sampling == Sampling::jittered) {
      runRow<sampling, 4>(px, state, y, r.left, count);
    } else if (y < columnSamplingThresholdRow) {
      runRow<sampling, 2>(px, state, y, r.left, count);
    } else {
      runRow<sampling, 1>(px, state, y, r.left, count);
    }
  }
  random.setRandomState(state);
  updateFireCell(screen, random, r.right, r.top, sampling);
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
  for (const FireRegion& region : fireRegions) {
    if (region.sampling == Sampling::jittered) {
      runRegion<Sampling::jittered>(screen, random, region);
    } else {
      runRegion<Sampling::column>(screen, random, region);
    }
  }
}

}  // namespace firedemo
