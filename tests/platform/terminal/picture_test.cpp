// Where the picture goes in the terminal, how the screen is scaled to it,
// and the nearest of the xterm colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/terminal/cell_layout.hpp"
#include "platform/terminal/picture_scaler.hpp"
#include "platform/terminal/xterm_colours.hpp"
#include "tests/support/headless_demo.hpp"

using namespace firedemo::terminal;

namespace firedemo {
namespace {

TEST(CellLayout, KnownSizes) {
  struct Row {
    int columns, rows;
    CellLayout expected;
  };
  const Row table[] = {
      {80, 24, {80, 24, 8, 0, 64, 48}},        // as tall as the terminal, centred across
      {160, 50, {160, 50, 13, 0, 133, 100}},   // odd margin: the extra column on the right
      {320, 100, {320, 100, 27, 0, 266, 200}},
      {400, 150, {400, 150, 0, 0, 400, 300}},  // exactly 4:3
      {100, 200, {100, 200, 0, 81, 100, 76}},  // narrow and tall: as wide as the terminal, centred down
      {1500, 600, {1500, 600, 110, 60, 1280, 960}},            // at most 1280 x 960 pixels, centred
      {65535, 65535, {65535, 65535, 32127, 32527, 1280, 960}},  // the largest size a terminal reports
      {1, 1, {1, 1, 0, 0, 0, 0}},              // too small for a picture
      {0, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(std::to_string(r.columns) + " x " + std::to_string(r.rows));
    EXPECT_EQ(layOutPicture(r.columns, r.rows), r.expected);
  }
}

TEST(CellLayout, LargestCentredFourByThreeForEverySize) {
  for (int columns = 2; columns <= 420; columns += 7) {
    for (int rows = 1; rows <= 160; rows += 3) {
      const CellLayout l = layOutPicture(columns, rows);
      SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
      ASSERT_FALSE(l.empty());
      ASSERT_LE(l.left + l.width, columns);
      ASSERT_LE(l.top + l.cellRows(), rows);
      // centred: the margins differ by at most one cell
      ASSERT_LE(std::abs((columns - l.width - l.left) - l.left), 1);
      ASSERT_LE(std::abs((rows - l.cellRows() - l.top) - l.top), 1);
      // 4:3 to within a cell row
      ASSERT_LE(std::abs(4 * l.height - 3 * l.width), 4);
      // as large as fits: one more column would need a row the terminal lacks, or there is none
      const bool widthLimited = l.width == columns;
      const bool heightLimited = 3 * (l.width + 1) > 8 * rows;
      ASSERT_TRUE(widthLimited || heightLimited);
    }
  }
}

// The picture in cells of the terminal's shape: 4:3 on the screen within
// 2 % at the sizes people use, the largest that fits; a shape no font has
// is taken as twice as tall as wide.
TEST(CellLayout, FourByThreeInTheCellsShape) {
  const CellShape shapes[] = {{1, 2}, {7, 15}, {8, 17}, {9, 18}, {81, 150}, {10, 23}, {6, 13}};
  for (const CellShape shape : shapes) {
    for (const auto& [columns, rows] : {std::pair{80, 24}, {100, 30}, {120, 40}, {160, 50}, {211, 57}, {100, 80}}) {
      SCOPED_TRACE(std::to_string(shape.width) + ":" + std::to_string(shape.height) + " in " +
                   std::to_string(columns) + " x " + std::to_string(rows));
      const CellLayout l = layOutPicture(columns, rows, shape);
      ASSERT_FALSE(l.empty());
      ASSERT_LE(l.left + l.width, columns);
      ASSERT_LE(l.top + l.cellRows(), rows);
      const double aspect = static_cast<double>(l.width * shape.width) / static_cast<double>(l.cellRows() * shape.height);
      EXPECT_NEAR(aspect / (4.0 / 3.0), 1.0, 0.02);
      // One more column would be wider than 4:3 over every row the terminal has.
      const bool widthLimited = l.width == columns;
      const bool heightLimited = 3 * (l.width + 1) * shape.width > 4 * rows * shape.height;
      EXPECT_TRUE(widthLimited || heightLimited);
    }
  }
  for (const CellShape implausible : {CellShape{1, 1}, CellShape{2, 1}, CellShape{1, 5}, CellShape{0, 2},
                                      CellShape{-7, 15}, CellShape{1LL << 50, 1LL << 51}}) {
    EXPECT_EQ(layOutPicture(160, 50, implausible), layOutPicture(160, 50));
  }
  EXPECT_EQ(plausibleCellShape({4, 5}), (CellShape{4, 5}));  // the shortest believed
  EXPECT_EQ(plausibleCellShape({10, 40}), (CellShape{10, 40}));  // and the tallest
}

TEST(AxisMap, AveragesWhenSmallerAndRepeatsWhenLarger) {
  for (const int source : {320, 200}) {
    for (const int target : {1, 7, 48, 64, 100, 133, 199, 200, 266, 320, 400, 641}) {
      SCOPED_TRACE(std::to_string(source) + " -> " + std::to_string(target));
      const AxisMap m = mapAxis(source, target);
      ASSERT_EQ(m.begin.size(), static_cast<std::size_t>(target) + 1);
      EXPECT_EQ(m.repeats, target >= source);
      std::vector<double> share(static_cast<std::size_t>(source), 0.0);
      int previous = 0;
      for (int t = 0; t < target; ++t) {
        double sum = 0;
        for (int k = m.begin[t]; k < m.begin[t + 1]; ++k) {
          sum += m.taps[k].weight;
          share[m.taps[k].source] += m.taps[k].weight;
          EXPECT_GE(m.taps[k].source, previous);  // in order, never backwards
          previous = m.taps[k].source;
        }
        EXPECT_NEAR(sum, 1.0, 1e-5) << "pixel " << t;
      }
      // Every screen pixel counts: equally when averaging (no point sampling
      // that skips some), at least once when repeating.
      for (int s = 0; s < source; ++s) {
        if (m.repeats) {
          EXPECT_GE(share[s], 1.0) << "screen pixel " << s;
        } else {
          EXPECT_NEAR(share[s], static_cast<double>(target) / source, 1e-4) << "screen pixel " << s;
        }
      }
    }
  }
}

TEST(LinearLight, RoundTripsAndAveragesInLinearLight) {
  for (int c = 0; c < 256; ++c) EXPECT_EQ(componentFromLinear(linearFromComponent(static_cast<std::uint8_t>(c))), c);
  // Half white, half black is the grey of half the light (188), not 128.
  EXPECT_EQ(componentFromLinear(0.5f * linearFromComponent(255)), 188);
}

// A screen with one colour everywhere but the given pixels.
struct TestScreen {
  Screen::Pixels pixels{};
  std::array<Rgb8, 256> colours{};
  TestScreen() {
    colours[1] = {255, 255, 255};
    colours[2] = {255, 0, 0};
  }
};

TEST(PictureScaler, ThinLinesKeepTheirShareAtEveryPosition) {
  // A one-pixel line, vertical then horizontal, at every position: its light
  // is all there in the 64 x 48 picture of an 80 x 24 terminal.
  PictureScaler scaler(64, 48);  // one scaler throughout: only the changed rows are computed again
  const double lineLight = linearFromComponent(255);
  for (int x = 0; x < Screen::width; x += 3) {
    TestScreen s;
    for (int y = 0; y < Screen::height; ++y) s.pixels[Screen::index(x, y)] = 1;
    const std::vector<Rgb8>& out = scaler.scale(s.pixels, s.colours);
    double light = 0;
    for (const Rgb8 c : out) light += linearFromComponent(c.green);
    // 200 lit pixels of 64000, spread over 3072 picture pixels
    EXPECT_NEAR(light, lineLight * 200 * (64.0 * 48) / Screen::pixelCount, 0.05 * 9.6) << "column " << x;
    EXPECT_GT(out[static_cast<std::size_t>(20 * 64 + x * 64 / 320)].green, 60) << "column " << x;
  }
  for (int y = 0; y < Screen::height; y += 3) {
    TestScreen s;
    for (int x = 0; x < Screen::width; ++x) s.pixels[Screen::index(x, y)] = 2;
    const std::vector<Rgb8>& out = scaler.scale(s.pixels, s.colours);
    const Rgb8 c = out[static_cast<std::size_t>((2 * y + 1) * 48 / 400 * 64 + 30)];  // the row holding its middle
    EXPECT_GT(c.red, 60) << "row " << y;
    EXPECT_EQ(c.green, 0) << "row " << y;
    double light = 0;  // this line's and nothing left of the last one
    for (const Rgb8 p : out) light += linearFromComponent(p.red);
    EXPECT_NEAR(light, lineLight * 320 * (64.0 * 48) / Screen::pixelCount, 0.05 * 15.36) << "row " << y;
  }
}

TEST(PictureScaler, RepeatsPixelsWhenLargerAndKeepsFlatColours) {
  TestScreen s;
  s.pixels[Screen::index(0, 0)] = 2;
  s.pixels[Screen::index(319, 199)] = 1;
  PictureScaler big(640, 400);
  std::vector<Rgb8> out = big.scale(s.pixels, s.colours);
  for (const int i : {0, 1, 640, 641}) EXPECT_EQ(out[static_cast<std::size_t>(i)], (Rgb8{255, 0, 0}));
  EXPECT_EQ(out[2], (Rgb8{0, 0, 0}));
  EXPECT_EQ(out.back(), (Rgb8{255, 255, 255}));

  // 320 x 100 cells: 266 x 200 pixels, averaged across, repeated down.
  for (auto& p : s.pixels) p = 2;
  PictureScaler wide(266, 200);
  out = wide.scale(s.pixels, s.colours);
  for (const Rgb8 c : out) ASSERT_EQ(c, (Rgb8{255, 0, 0}));
}

// The scaling rule written out plainly, in double precision: along an axis
// the picture is at least as large in, the screen pixel under the centre;
// along one it is smaller in, the screen pixels it covers weighed by the
// length covered, in linear light (the sRGB curve), back to the nearest
// 8-bit value.
std::vector<Rgb8> referencePicture(const Screen::Pixels& pixels, const std::array<Rgb8, 256>& colours, int width,
                                   int height) {
  const auto linear = [](double c) {
    const double e = c / 255.0;
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
  };
  const auto encode = [](double v) {
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(std::clamp(e, 0.0, 1.0) * 255.0));
  };
  // The (screen pixel, weight) pairs of picture pixel t of `target` on an axis of `source`.
  const auto covers = [](int t, int source, int target) {
    std::vector<std::pair<int, double>> out;
    if (target >= source) {
      out.push_back({static_cast<int>((2.0 * t + 1) * source / (2.0 * target)), 1.0});
      return out;
    }
    const double from = static_cast<double>(t) * source / target, to = static_cast<double>(t + 1) * source / target;
    for (int s = static_cast<int>(from); s < to; ++s) {
      const double overlap = std::min(to, s + 1.0) - std::max(from, static_cast<double>(s));
      if (overlap > 1e-12) out.push_back({s, overlap * target / source});
    }
    return out;
  };
  std::vector<Rgb8> out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double r = 0, g = 0, b = 0;
      for (const auto& [sy, wy] : covers(y, Screen::height, height)) {
        for (const auto& [sx, wx] : covers(x, Screen::width, width)) {
          const Rgb8 c = colours[pixels[Screen::index(sx, sy)]];
          r += wx * wy * linear(c.red);
          g += wx * wy * linear(c.green);
          b += wx * wy * linear(c.blue);
        }
      }
      out.push_back({encode(r), encode(g), encode(b)});
    }
  }
  return out;
}

TEST(PictureScaler, AgreesWithTheRuleWrittenOut) {
  // A frame of the demo (flames, letters, the message bar) at the terminal
  // sizes the display meets: smaller, mixed and larger than the screen.
  testing::HeadlessDemo demo(40);
  const auto colours = widenPalette(demo.screen().palette());
  for (const auto& [width, height] : {std::pair{64, 48}, {133, 100}, {266, 200}, {400, 300}, {1280, 960}, {33, 14}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    PictureScaler scaler(width, height);
    const std::vector<Rgb8>& got = scaler.scale(demo.screen().pixels(), colours);
    const std::vector<Rgb8> want = referencePicture(demo.screen().pixels(), colours, width, height);
    ASSERT_EQ(got.size(), want.size());
    int off = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // single precision against double: a component may land one step away
      const bool near = std::abs(got[i].red - want[i].red) <= 1 && std::abs(got[i].green - want[i].green) <= 1 &&
                        std::abs(got[i].blue - want[i].blue) <= 1;
      if (!near && off++ < 5) ADD_FAILURE() << "pixel " << i % width << ", " << i / width;
    }
    EXPECT_EQ(off, 0);
  }
}

// Of the cube and the ramp, all but the cube's first six, 16-21, which
// colour schemes redefine.
TEST(XtermColours, NearestIsTheClosestOfTheTwoHundredThirtyFour) {
  const auto bruteForce = [](Rgb8 c) {
    int best = 22;
    for (int i = 23; i < 256; ++i) {
      if (xtermColourDistance(c, xtermColour(i)) < xtermColourDistance(c, xtermColour(best))) best = i;
    }
    return best;
  };
  const auto check = [&](Rgb8 c) {
    const int got = nearestXtermColour(c);
    ASSERT_GE(got, 22);
    ASSERT_EQ(xtermColourDistance(c, xtermColour(got)), xtermColourDistance(c, xtermColour(bruteForce(c))))
        << int{c.red} << "," << int{c.green} << "," << int{c.blue} << " gave " << got;
  };
  for (int r = 0; r < 256; r += 7) {
    for (int g = 0; g < 256; g += 7) {
      for (int b = 0; b < 256; b += 7) {
        check({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
      }
    }
  }
  for (int v = 0; v < 256; ++v) check({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)});
  for (const Rgb8 c : widenPalette(defaultPalette())) check(c);
}

TEST(XtermColours, TheStandardLevels) {
  EXPECT_EQ(xtermColour(16), (Rgb8{0, 0, 0}));
  EXPECT_EQ(xtermColour(196), (Rgb8{255, 0, 0}));
  EXPECT_EQ(xtermColour(226), (Rgb8{255, 255, 0}));
  EXPECT_EQ(xtermColour(110), (Rgb8{135, 175, 215}));
  EXPECT_EQ(xtermColour(232), (Rgb8{8, 8, 8}));
  EXPECT_EQ(xtermColour(255), (Rgb8{238, 238, 238}));
  // The flame colours land on the matching cube colours.
  EXPECT_EQ(nearestXtermColour(widenEntry(defaultPalette()[40])), 196);  // red
  EXPECT_EQ(nearestXtermColour(widenEntry(defaultPalette()[44])), 226);  // yellow
  EXPECT_EQ(nearestXtermColour({0, 0, 0}), 232);  // black: the darkest grey, never the cube's 16
}

}  // namespace
}  // namespace firedemo
