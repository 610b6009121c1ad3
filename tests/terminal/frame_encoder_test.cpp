// The bytes of each frame, applied to a small terminal, must show exactly the
// scaled picture on black, in whole synchronized frames, sending only what
// changed.

#include "platform/terminal/frame_encoder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/terminal/xterm_colours.hpp"
#include "tests/terminal/cell_grid.hpp"
#include "tests/support/headless_demo.hpp"

using namespace firedemo::terminal;

namespace firedemo {
namespace {

using testing::CellGrid;
using testing::HeadlessDemo;

// Mode 2026 asks a terminal to hold its picture back while set and show the result when reset, so
// a frame between these two strings appears all at once.
constexpr std::string_view beginUpdate = "\x1b[?2026h";
constexpr std::string_view endUpdate = "\x1b[?2026l";

std::string describe(Rgb8 c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// Every cell of the grid against the screen as the layout and the colour
// mode say it should look; the first difference is reported. The picture is
// the scaler's, which picture_test.cpp holds to the scaling rule written
// out; the encoder must show it exactly.
::testing::AssertionResult showsScreen(const CellGrid& grid, const FrameEncoder& encoder, const Screen& screen) {
  // The layout and colour mode are read from the encoder itself, so a wrong layout would pass here
  // as long as it is drawn consistently; the resize test checks the layout numbers.
  const CellLayout& l = encoder.layout();
  PictureScaler scaler(l.width, l.height);
  const std::vector<Rgb8>& picture = scaler.scale(screen.pixels(), widenPalette(screen.palette()));
  // Without 24-bit colour the terminal can only show palette entries, so the expected colour takes
  // the same trip: to the nearest entry's index and back to that entry's RGB value.
  const auto shown = [&](Rgb8 c) { return encoder.trueColour() ? c : xtermColour(nearestXtermColour(c)); };
  for (int row = 0; row < l.rows; ++row) {
    for (int column = 0; column < l.columns; ++column) {
      // Grid coordinates become picture coordinates by taking off the margins. They go negative in
      // the left and top margins, where both halves of the cell are expected black.
      const int r = row - l.top, x = column - l.left;
      Rgb8 upper{0, 0, 0}, lower{0, 0, 0};
      if (r >= 0 && r < l.cellRows() && x >= 0 && x < l.width) {
        // Each cell stacks two picture pixels, so cell row r covers picture rows 2r and 2r + 1.
        // With a width of 77, the cell at r = 3, x = 5 takes pixel 2 * 3 * 77 + 5 = 467 above and
        // 7 * 77 + 5 = 544 below.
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
  // An empty string fails here too, so this check suits only frames that must send something.
  if (!bytes.starts_with(beginUpdate) || !bytes.ends_with(endUpdate)) {
    return ::testing::AssertionFailure() << "not wrapped in synchronized update";
  }
  // The two markers cannot overlap, since each has its escape character only at the start and they
  // differ in the last letter. Passing the check above therefore means at least 16 bytes, and the
  // subtraction cannot wrap round.
  const std::string_view inner(bytes.data() + beginUpdate.size(), bytes.size() - beginUpdate.size() - endUpdate.size());
  // The final letter is left out of the search so that a stray begin or end is found alike.
  if (inner.find("\x1b[?2026") != std::string_view::npos) return ::testing::AssertionFailure() << "nested update";
  return ::testing::AssertionSuccess();
}

struct Size {
  int columns, rows;
  bool trueColour;
};

class FrameEncoderTest : public ::testing::TestWithParam<Size> {};

TEST_P(FrameEncoderTest, EveryFrameShowsTheScreenAndLaterFramesSendOnlyChanges) {
  const Size size = GetParam();
  HeadlessDemo demo(30);
  FrameEncoder encoder(size.columns, size.rows, size.trueColour);
  CellGrid grid(size.columns, size.rows);

  const std::string first = encoder.encode(demo.screen().pixels(), demo.screen().palette());
  ASSERT_TRUE(wholeSynchronizedFrame(first));
  grid.apply(first);
  ASSERT_EQ(grid.unexpected(), "");
  ASSERT_TRUE(showsScreen(grid, encoder, demo.screen()));
  // A first frame has nothing to build on, so each cell is written exactly once: 80 x 24 gives
  // 1920 glyphs.
  EXPECT_EQ(grid.glyphsWritten(), static_cast<long>(size.columns) * size.rows);  // the margins too

  const long cells = static_cast<long>(size.columns) * size.rows;
  for (int i = 0; i < 40; ++i) {
    demo.next();
    // The grid's count runs on over all frames, so it is noted before applying the bytes. The same
    // grid is kept throughout: a change the encoder misses stays on it and fails the comparison.
    const long glyphs = grid.glyphsWritten();
    const std::string bytes = encoder.encode(demo.screen().pixels(), demo.screen().palette());
    ASSERT_TRUE(wholeSynchronizedFrame(bytes)) << "frame " << i;
    grid.apply(bytes);
    ASSERT_EQ(grid.unexpected(), "") << "frame " << i;
    ASSERT_TRUE(showsScreen(grid, encoder, demo.screen())) << "frame " << i;
    // The changes only: far fewer cells than a whole redraw, and fewer bytes
    // than drawing this frame whole.
    EXPECT_LT(grid.glyphsWritten() - glyphs, cells / 3) << "frame " << i;
    // A new encoder has no earlier frame to compare with, so its output is the cost of drawing
    // this frame whole.
    FrameEncoder whole(size.columns, size.rows, size.trueColour);
    EXPECT_LT(bytes.size(), whole.encode(demo.screen().pixels(), demo.screen().palette()).size()) << "frame " << i;
  }
  EXPECT_FALSE(grid.synchronized());
}

TEST_P(FrameEncoderTest, ResizeLaysOutAgainAndRedrawsWhole) {
  const Size size = GetParam();
  HeadlessDemo demo(10);
  FrameEncoder encoder(size.columns, size.rows, size.trueColour);
  // The output is dropped; the call only gives the encoder an earlier frame, which the resize must
  // make it forget.
  encoder.encode(demo.screen().pixels(), demo.screen().palette());
  // The added amounts turn 80 x 24 into 97 x 29. There 29 * 8 / 3 gives 77 columns, the left
  // margin is (97 - 77) / 2 = 10, and 29 cell rows make 58 pixel rows.
  const Size bigger{size.columns + 17, size.rows + 5, size.trueColour};
  encoder.resize(bigger.columns, bigger.rows);
  // Worked by hand: as wide as 8 / 3 of the rows allow (or the columns),
  // 3 / 8 of that in rows, rounded, centred.
  const std::map<int, CellLayout> resized{{97, {97, 29, 10, 0, 77, 58}},    {177, {177, 55, 15, 0, 146, 110}},
                                          {337, {337, 105, 28, 0, 280, 210}}, {50, {50, 12, 9, 0, 32, 24}},
                                          {317, {317, 45, 98, 0, 120, 90}}};
  // The table is keyed by the enlarged column count alone, so a new entry in Sizes needs a row
  // here, and sizes sharing a column count must share their rows.
  ASSERT_TRUE(resized.contains(bigger.columns));
  EXPECT_EQ(encoder.layout(), resized.at(bigger.columns));
  // The grid starts new, so cells the encoder wrongly took as already drawn would be missing from
  // it.
  CellGrid grid(bigger.columns, bigger.rows);
  grid.apply(encoder.encode(demo.screen().pixels(), demo.screen().palette()));
  EXPECT_EQ(grid.unexpected(), "");
  EXPECT_TRUE(showsScreen(grid, encoder, demo.screen()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameEncoderTest,
                         ::testing::Values(Size{80, 24, true}, Size{80, 24, false}, Size{160, 50, true},
                                           Size{160, 50, false}, Size{320, 100, true}, Size{33, 7, true},
                                           Size{300, 40, false}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           // Test names must be unique and hold only letters, digits and
                           // underscores; the suffix keeps 80x24_24bit apart from 80x24_256.
                           return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows) +
                                  (info.param.trueColour ? "_24bit" : "_256");
                         });

TEST(FrameEncoder, ATerminalLargerThanTheLargestPictureIsErasedInOneSequence) {
  constexpr int columns = 1400, rows = 500;
  HeadlessDemo demo(10);
  FrameEncoder encoder(columns, rows, true);
  ASSERT_EQ(encoder.layout().width, maxPictureWidth);
  CellGrid grid(columns, rows);
  grid.apply(encoder.encode(demo.screen().pixels(), demo.screen().palette()));
  EXPECT_EQ(grid.unexpected(), "");
  EXPECT_TRUE(showsScreen(grid, encoder, demo.screen()));  // the margins black
  // Only the picture's cells are written as glyphs, so the black margins checked above must come
  // from the erase.
  EXPECT_EQ(grid.glyphsWritten(), static_cast<long>(maxPictureWidth) * maxPictureCellRows);
  demo.next();
  grid.apply(encoder.encode(demo.screen().pixels(), demo.screen().palette()));
  EXPECT_TRUE(showsScreen(grid, encoder, demo.screen()));
}

TEST(FrameEncoder, UnchangedScreenSendsNothingAndOnePixelSendsOneCell) {
  HeadlessDemo demo(5);
  FrameEncoder encoder(320, 100, true);  // one cell per two screen pixels across the height
  CellGrid grid(320, 100);
  grid.apply(encoder.encode(demo.screen().pixels(), demo.screen().palette()));
  // With nothing changed not even the update markers are sent.
  EXPECT_EQ(encoder.encode(demo.screen().pixels(), demo.screen().palette()), "");

  const long glyphs = grid.glyphsWritten();
  // A copy is altered, so the demo's own screen stays as it was and one pixel is the whole
  // difference.
  Screen::Pixels changed = demo.screen().pixels();
  changed[Screen::index(160, 120)] = 44;  // a yellow pixel in the black middle
  const std::string bytes = encoder.encode(changed, demo.screen().palette());
  grid.apply(bytes);
  EXPECT_EQ(grid.glyphsWritten() - glyphs, 1);
  // The update markers take 16 bytes of this, leaving at most 47 for the cursor move, the colours
  // and the glyph.
  EXPECT_LT(bytes.size(), 64u);
  EXPECT_EQ(grid.unexpected(), "");
}

TEST(FrameEncoder, NewColoursRedrawTheCellsThatUseThem) {
  for (const bool trueColour : {true, false}) {
    HeadlessDemo demo(30);
    FrameEncoder encoder(90, 30, trueColour);
    CellGrid grid(90, 30);
    grid.apply(encoder.encode(demo.screen().pixels(), demo.screen().palette()));
    Palette blueFire = demo.screen().palette();
    blueFire[40] = {0, 0, 63};  // the fuel line and the reddest flames
    // The pixels are the same as before and only the palette differs, so an encoder comparing
    // colour numbers alone would send nothing and fail below.
    grid.apply(encoder.encode(demo.screen().pixels(), blueFire));
    EXPECT_EQ(grid.unexpected(), "");
    // What a fresh encoder draws with those colours.
    FrameEncoder fresh(90, 30, trueColour);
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

}  // namespace
}  // namespace firedemo
