// Text cells: where a printed line lands, where the cursor ends, scrolling,
// whole-cell repainting and refused arguments.

#include <gtest/gtest.h>

#include <algorithm>

#include "services/text/text.hpp"
#include "tests/support/screen_fixture.hpp"

namespace firedemo {
namespace {

// Checks printLine, setCursor and setTextColour by the pixels, cursor and colour they leave on a
// grid of 40 by 25 cells, each 8 by 8 pixels and counted from 1. Several tests fill the screen
// with a marker value, print, then use cellShows for painted cells and cellFilledWith for cells
// that must be untouched or blank. A line longer than the room left in its row starts on the next
// row, and the end of a line takes the cursor to column 1.
class Text : public GraphicsScreen {
 protected:
  // True when every pixel of the cell is 0 or the glyph of `code` in `ink`.
  bool cellShows(int row, int column, std::uint8_t code, ColourIndex ink) const {
    const Glyph& g = glyphFor(code);
    for (int r = 0; r < 8; ++r) {
      for (int b = 0; b < 8; ++b) {
        // Bit 7 is the leftmost pixel. The cell at row 3, column 4 starts at x = 24, y = 16.
        const ColourIndex want = (g[r] & (0x80 >> b)) ? ink : 0;
        if (screen.pixels()[Screen::index(8 * (column - 1) + b, 8 * (row - 1) + r)] != want) return false;
      }
    }
    return true;
  }
  bool cellFilledWith(int row, int column, ColourIndex value) const {
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (screen.pixels()[Screen::index(8 * (column - 1) + b, 8 * (row - 1) + r)] != value) return false;
    return true;
  }
  // Repeats the alphabet, so index 36 holds 'A' + 10, a K, and a shifted letter is noticed.
  static std::string letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
  }
};

TEST_F(Text, LinesFromRow2Column4LandAsTheBarNeeds) {
  struct Case {
    int length;
    int lastRow3Column;   // columns 1..this of row 3 are written
    int row4Columns;      // columns 1..this of row 4 are written
    TextCursor after;
  };
  // Columns 4 to 40 leave room for 37, so each of these lengths moves down to row 3. 45 puts 40
  // there and 5 in row 4, ending at row 5; 40 fills row 3 exactly and ends at row 4 without a
  // blank row.
  const Case cases[] = {{45, 40, 5, {5, 1}}, {41, 40, 1, {5, 1}}, {40, 40, 0, {4, 1}}, {39, 39, 0, {4, 1}}};
  for (const Case& c : cases) {
    // 7 is neither the ink 40 nor the cell background 0, so a repainted cell cannot pass as
    // untouched.
    screen.pixels().fill(7);
    setTextColour(screen, 40);
    setCursor(screen, 2, 4);
    const std::string s = letters(c.length);
    printLine(screen, s);
    for (int col = 1; col <= 40; ++col) {
      EXPECT_TRUE(cellFilledWith(2, col, 7)) << c.length << ": row 2 touched at column " << col;
      if (col <= c.lastRow3Column) {
        EXPECT_TRUE(cellShows(3, col, static_cast<std::uint8_t>(s[col - 1]), 40)) << c.length << " col " << col;
      } else {
        EXPECT_TRUE(cellFilledWith(3, col, 7)) << c.length << ": row 3 column " << col << " repainted";
      }
      if (col <= c.row4Columns) {
        EXPECT_TRUE(cellShows(4, col, static_cast<std::uint8_t>(s[40 + col - 1]), 40)) << c.length;
      } else {
        EXPECT_TRUE(cellFilledWith(4, col, 7)) << c.length << ": row 4 column " << col;
      }
    }
    EXPECT_EQ(screen.cursor(), c.after) << c.length;
  }
}

TEST_F(Text, TextThatFitsTheRoomStartsAtTheCursor) {
  setCursor(screen, 6, 4);
  // 37 characters just fit columns 4 to 40, so the line stays on row 6.
  printLine(screen, letters(37));
  EXPECT_TRUE(cellShows(6, 4, 'A', 15));
  EXPECT_TRUE(cellShows(6, 40, static_cast<std::uint8_t>('A' + 36 % 26), 15));
  EXPECT_EQ(screen.cursor(), (TextCursor{7, 1}));

  setCursor(screen, 9, 1);
  printLine(screen, letters(40));  // fills the row from column 1; no second line end
  EXPECT_EQ(screen.cursor(), (TextCursor{10, 1}));

  setCursor(screen, 12, 5);
  printLine(screen, "");
  EXPECT_EQ(screen.cursor(), (TextCursor{13, 1}));
}

TEST_F(Text, PrintingRepaintsTheWholeCell) {
  screen.pixels().fill(33);
  setCursor(screen, 10, 5);
  setTextColour(screen, 40);
  printLine(screen, "v ");
  EXPECT_TRUE(cellShows(10, 5, 'v', 40));
  EXPECT_TRUE(cellFilledWith(10, 6, 0));  // a space is eight rows of 0
  EXPECT_TRUE(cellFilledWith(10, 7, 33));
}

TEST_F(Text, EndingALineOnRow24Or25ScrollsRows1To24) {
  for (const int row : {24, 25}) {
    // Each pixel holds its own y, so after a scroll its value tells where it came from.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) screen.pixels()[Screen::index(x, y)] = static_cast<ColourIndex>(y);
    setCursor(screen, static_cast<std::int16_t>(row), 40);
    printLine(screen, "");
    EXPECT_EQ(screen.cursor(), (TextCursor{24, 1})) << row;
    for (int y = 0; y < 200; ++y) {
      const int want = y < 184 ? y + 8 : y < 192 ? 0 : y;
      EXPECT_EQ(screen.pixels()[Screen::index(0, y)], want) << "row " << row << ", y " << y;
      EXPECT_EQ(screen.pixels()[Screen::index(319, y)], want) << "row " << row << ", y " << y;
    }
  }
}

TEST_F(Text, ACharacterInColumn40WaitsInColumn41) {
  setCursor(screen, 20, 40);
  printLine(screen, "AB");  // too long for the room: starts on the next row
  EXPECT_TRUE(cellShows(21, 1, 'A', 15));
  setCursor(screen, 1, 40);
  // If the cursor wrapped as soon as Z was drawn, the line end would take it on to row 3.
  printLine(screen, "Z");
  EXPECT_TRUE(cellShows(1, 40, 'Z', 15));
  EXPECT_EQ(screen.cursor(), (TextCursor{2, 1}));
}

TEST_F(Text, ControlCodesDrawNothing) {
  screen.pixels().fill(5);
  setCursor(screen, 3, 1);
  // The literal is split because \x1f followed by B would read as one longer hex escape. Line feed
  // and carriage return each start a new row; the other codes must not move the cursor, so B lands
  // in column 2.
  printLine(screen, std::string("A\a\t\v\f\x1c\x1f" "B\nC\rD"));
  EXPECT_TRUE(cellShows(3, 1, 'A', 15));
  EXPECT_TRUE(cellShows(3, 2, 'B', 15));
  EXPECT_TRUE(cellFilledWith(3, 3, 5));
  EXPECT_TRUE(cellShows(4, 1, 'C', 15));
  EXPECT_TRUE(cellShows(5, 1, 'D', 15));
  EXPECT_EQ(screen.cursor(), (TextCursor{6, 1}));
}

TEST_F(Text, RefusedArgumentsChangeNothing) {
  setCursor(screen, 25, 40);  // the last cell is accepted
  setTextColour(screen, 255);
  const std::pair<int, int> badCursors[] = {{0, 1}, {26, 1}, {1, 0}, {1, 41}, {-1, -1}};
  for (const auto& [row, column] : badCursors) {
    EXPECT_EQ(errorOf([&] { setCursor(screen, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column)); }), 5)
        << row << ", " << column;
  }
  // 255 was accepted above, so 256 is the first colour past the end; -1 must be refused, not
  // wrapped to 255 as plot does.
  for (const int colour : {-1, 256, 32767}) {
    EXPECT_EQ(errorOf([&] { setTextColour(screen, static_cast<std::int16_t>(colour)); }), 5) << colour;
  }
  EXPECT_EQ(screen.cursor(), (TextCursor{25, 40}));
  EXPECT_EQ(screen.textColour(), 255);
}

TEST(Font, PrintableCharactersHaveGlyphsAndSpaceIsBlank) {
  // Code 32 is left out because its glyph must be blank, as checked below.
  for (int c = 33; c <= 126; ++c) {
    const Glyph& g = glyphFor(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](auto b) { return b != 0; })) << c;
  }
  const Glyph& space = glyphFor(' ');
  EXPECT_TRUE(std::all_of(space.begin(), space.end(), [](auto b) { return b == 0; }));
  EXPECT_NE(glyphFor('O'), glyphFor('0'));
  EXPECT_NE(glyphFor(1), glyphFor(0));  // the smiling face of code-page 437
}

}  // namespace
}  // namespace firedemo
