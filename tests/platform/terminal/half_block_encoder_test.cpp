// The bytes of each frame, applied to a small terminal, must show exactly the
// scaled picture on black, in whole synchronized frames, sending only what
// changed, in each colour mode (the palette mode's palette included).

#include "platform/terminal/half_block_encoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/terminal/xterm_colours.hpp"
#include "tests/platform/terminal/cell_grid.hpp"
#include "tests/platform/terminal/colour_scheme.hpp"
#include "tests/support/headless_demo.hpp"

using namespace firedemo::terminal;

namespace firedemo {
namespace {

using testing::CellGrid;
using testing::HeadlessDemo;

constexpr std::string_view beginUpdate = "\x1b[?2026h";
constexpr std::string_view endUpdate = "\x1b[?2026l";

std::string describe(Rgb8 c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// Every cell of the grid against the screen as the layout and the colour
// mode say it should look; the first difference is reported. The picture is
// the scaler's, which picture_test.cpp holds to the scaling rule written
// out; the encoder must show it exactly.
::testing::AssertionResult showsScreen(const CellGrid& grid, const HalfBlockEncoder& encoder, const Screen& screen) {
  const CellLayout& l = encoder.layout();
  PictureScaler scaler(l.width, l.height);
  const std::vector<Rgb8>& picture = scaler.scale(screen.pixels(), widenPalette(screen.palette()));
  const auto colours = widenPalette(screen.palette());
  std::unordered_map<std::uint32_t, Rgb8> nearest;
  const auto shown = [&](Rgb8 c) {
    if (encoder.colours() == CellColours::trueColour) return c;
    if (encoder.colours() == CellColours::xterm) return xtermColour(nearestXtermColour(c));
    // The screen's colour itself, or for a mixed one the palette's nearest.
    const auto key = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
    if (const auto found = nearest.find(key); found != nearest.end()) return found->second;
    Rgb8 best = colours[0];
    for (const Rgb8 p : colours) {
      if (xtermColourDistance(c, p) < xtermColourDistance(c, best)) best = p;
    }
    nearest.emplace(key, best);
    return best;
  };
  for (int row = 0; row < l.rows; ++row) {
    for (int column = 0; column < l.columns; ++column) {
      const int r = row - l.top, x = column - l.left;
      Rgb8 upper = shown({0, 0, 0}), lower = upper;  // the margins in the mode's black
      if (r >= 0 && r < l.cellRows() && x >= 0 && x < l.width) {
        upper = shown(picture[static_cast<std::size_t>(2 * r * l.width + x)]);
        lower = shown(picture[static_cast<std::size_t>((2 * r + 1) * l.width + x)]);
      }
      if (grid.upper(row, column) != upper || grid.lower(row, column) != lower) {
        return ::testing::AssertionFailure()
               << "cell row " << row << " column " << column << " shows " << describe(grid.upper(row, column))
               << " over " << describe(grid.lower(row, column)) << ", expected " << describe(upper) << " over "
               << describe(lower);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult wholeSynchronizedFrame(const std::string& bytes) {
  if (!bytes.starts_with(beginUpdate) || !bytes.ends_with(endUpdate)) {
    return ::testing::AssertionFailure() << "not wrapped in synchronized update";
  }
  const std::string_view inner(bytes.data() + beginUpdate.size(), bytes.size() - beginUpdate.size() - endUpdate.size());
  if (inner.find("\x1b[?2026") != std::string_view::npos) return ::testing::AssertionFailure() << "nested update";
  return ::testing::AssertionSuccess();
}

struct Size {
  int columns, rows;
  CellColours colours;
};

class HalfBlockEncoderTest : public ::testing::TestWithParam<Size> {};

// In a terminal with a colour scheme of the user's (entries 0-21, which no
// mode names): the picture is the same.
TEST_P(HalfBlockEncoderTest, EveryFrameShowsTheScreenAndLaterFramesSendOnlyChanges) {
  const Size size = GetParam();
  HeadlessDemo demo(30);
  HalfBlockEncoder encoder(size.columns, size.rows, size.colours);
  CellGrid grid(size.columns, size.rows);
  testing::ColourScheme::user().setIn(grid);

  const std::string first = encoder.encode(demo.screen().pixels(), demo.screen().palette());
  ASSERT_TRUE(wholeSynchronizedFrame(first));
  grid.apply(first);
  ASSERT_EQ(grid.unexpected(), "");
  ASSERT_TRUE(showsScreen(grid, encoder, demo.screen()));
  EXPECT_EQ(grid.glyphsWritten(), static_cast<long>(size.columns) * size.rows);  // the margins too

  const long cells = static_cast<long>(size.columns) * size.rows;
  for (int i = 0; i < 40; ++i) {
    demo.next();
    const long glyphs = grid.glyphsWritten();
    const std::string bytes = encoder.encode(demo.screen().pixels(), demo.screen().palette());
    ASSERT_TRUE(wholeSynchronizedFrame(bytes)) << "frame " << i;
    grid.apply(bytes);
    ASSERT_EQ(grid.unexpected(), "") << "frame " << i;
    ASSERT_TRUE(showsScreen(grid, encoder, demo.screen())) << "frame " << i;
    // The changes only: far fewer cells than a whole redraw, and fewer bytes
    // than drawing this frame whole.
    EXPECT_LT(grid.glyphsWritten() - glyphs, cells / 3) << "frame " << i;
    HalfBlockEncoder whole(size.columns, size.rows, size.colours);
    EXPECT_LT(bytes.size(), whole.encode(demo.screen().pixels(), demo.screen().palette()).size()) << "frame " << i;
  }
  EXPECT_FALSE(grid.synchronized());
}

TEST_P(HalfBlockEncoderTest, ResizeLaysOutAgainAndRedrawsWhole) {
  const Size size = GetParam();
  HeadlessDemo demo(10);
  HalfBlockEncoder encoder(size.columns, size.rows, size.colours);
  encoder.encode(demo.screen().pixels(), demo.screen().palette());
  const Size bigger{size.columns + 17, size.rows + 5, size.colours};
  encoder.resize(bigger.columns, bigger.rows);
  // Worked by hand: as wide as 8 / 3 of the rows allow (or the columns),
  // 3 / 8 of that in rows, rounded, centred.
  const std::map<int, CellLayout> resized{{97, {97, 29, 10, 0, 77, 58}},    {177, {177, 55, 15, 0, 146, 110}},
                                          {337, {337, 105, 28, 0, 280, 210}}, {50, {50, 12, 9, 0, 32, 24}},
                                          {317, {317, 45, 98, 0, 120, 90}}};
  ASSERT_TRUE(resized.contains(bigger.columns));
  EXPECT_EQ(encoder.layout(), resized.at(bigger.columns));
  CellGrid grid(bigger.columns, bigger.rows);
  grid.apply(encoder.encode(demo.screen().pixels(), demo.screen().palette()));
  EXPECT_EQ(grid.unexpected(), "");
  EXPECT_TRUE(showsScreen(grid, encoder, demo.screen()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, HalfBlockEncoderTest,
                         ::testing::Values(Size{80, 24, CellColours::trueColour}, Size{80, 24, CellColours::xterm},
                                           Size{80, 24, CellColours::palette}, Size{160, 50, CellColours::trueColour},
                                           Size{160, 50, CellColours::xterm}, Size{160, 50, CellColours::palette},
                                           Size{320, 100, CellColours::trueColour}, Size{320, 100, CellColours::palette},
                                           Size{33, 7, CellColours::trueColour}, Size{300, 40, CellColours::xterm}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           const CellColours c = info.param.colours;
                           return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows) +
                                  (c == CellColours::trueColour ? "_24bit" : c == CellColours::xterm ? "_256" : "_palette");
                         });

TEST(HalfBlockEncoder, ATerminalLargerThanTheLargestPictureIsErasedInOneSequence) {
  constexpr int columns = 1400, rows = 500;
  HeadlessDemo demo(10);
  HalfBlockEncoder encoder(columns, rows, true);
  ASSERT_EQ(encoder.layout().width, maxPictureWidth);
  CellGrid grid(columns, rows);
  grid.apply(encoder.encode(demo.screen().pixels(), demo.screen().palette()));
  EXPECT_EQ(grid.unexpected(), "");
  EXPECT_TRUE(showsScreen(grid, encoder, demo.screen()));  // the margins black
  EXPECT_EQ(grid.glyphsWritten(), static_cast<long>(maxPictureWidth) * maxPictureCellRows);
  demo.next();
  grid.apply(encoder.encode(demo.screen().pixels(), demo.screen().palette()));
  EXPECT_TRUE(showsScreen(grid, encoder, demo.screen()));
}

TEST(HalfBlockEncoder, UnchangedScreenSendsNothingAndOnePixelSendsOneCell) {
  HeadlessDemo demo(5);
  HalfBlockEncoder encoder(320, 100, true);  // one cell per two screen pixels across the height
  CellGrid grid(320, 100);
  grid.apply(encoder.encode(demo.screen().pixels(), demo.screen().palette()));
  EXPECT_EQ(encoder.encode(demo.screen().pixels(), demo.screen().palette()), "");

  const long glyphs = grid.glyphsWritten();
  Screen::Pixels changed = demo.screen().pixels();
  changed[Screen::index(160, 120)] = 44;  // a yellow pixel in the black middle
  const std::string bytes = encoder.encode(changed, demo.screen().palette());
  grid.apply(bytes);
  EXPECT_EQ(grid.glyphsWritten() - glyphs, 1);
  EXPECT_LT(bytes.size(), 64u);
  EXPECT_EQ(grid.unexpected(), "");
}

TEST(HalfBlockEncoder, NewColoursRedrawTheCellsThatUseThem) {
  for (const CellColours trueColour : {CellColours::trueColour, CellColours::xterm, CellColours::palette}) {
    HeadlessDemo demo(30);
    HalfBlockEncoder encoder(90, 30, trueColour);
    CellGrid grid(90, 30);
    grid.apply(encoder.encode(demo.screen().pixels(), demo.screen().palette()));
    Palette blueFire = demo.screen().palette();
    blueFire[40] = {0, 0, 63};  // the fuel line and the reddest flames
    const std::string changed = encoder.encode(demo.screen().pixels(), blueFire);
    grid.apply(changed);
    EXPECT_EQ(grid.unexpected(), "");
    if (trueColour == CellColours::palette) {  // the one entry sent again, not the whole palette
      EXPECT_NE(changed.find("\x1b]4;40;rgb:00/00/ff\x1b\\"), std::string::npos);
      EXPECT_EQ(changed.find("]4;41;rgb:"), std::string::npos);
    }
    // What a fresh encoder draws with those colours.
    HalfBlockEncoder fresh(90, 30, trueColour);
    CellGrid expected(90, 30);
    expected.apply(fresh.encode(demo.screen().pixels(), blueFire));
    for (int r = 0; r < 30; ++r) {
      for (int c = 0; c < 90; ++c) {
        ASSERT_EQ(grid.upper(r, c), expected.upper(r, c)) << r << "," << c;
        ASSERT_EQ(grid.lower(r, c), expected.lower(r, c)) << r << "," << c;
      }
    }
  }
}

// The palette mode: the terminal's palette set to the screen's at the
// first frame and after a redraw (a stop and continue resets it), the
// exact colours at well under the 24-bit bytes.
TEST(HalfBlockEncoder, PaletteModeSetsThePaletteAndNamesEntries) {
  HeadlessDemo demo(30);
  HalfBlockEncoder palette(160, 50, CellColours::palette), trueColour(160, 50, CellColours::trueColour);
  const std::string first = palette.encode(demo.screen().pixels(), demo.screen().palette());
  const auto colours = widenPalette(demo.screen().palette());
  for (const int entry : {0, 40, 255}) {
    const Rgb8 c = colours[static_cast<std::size_t>(entry)];
    char expected[32];
    std::snprintf(expected, sizeof expected, "\x1b]4;%d;rgb:%02x/%02x/%02x\x1b\\", entry, c.red, c.green, c.blue);
    EXPECT_NE(first.find(expected), std::string::npos) << expected;
  }
  demo.next();
  const std::string next = palette.encode(demo.screen().pixels(), demo.screen().palette());
  EXPECT_EQ(next.find("\x1b]4"), std::string::npos);  // unchanged: not sent again
  EXPECT_LT(next.size() * 10, trueColour.encode(demo.screen().pixels(), demo.screen().palette()).size() * 6);
  palette.redrawAll();
  EXPECT_NE(palette.encode(demo.screen().pixels(), demo.screen().palette()).find("]4;255;rgb:"), std::string::npos);
}

}  // namespace
}  // namespace firedemo
