/*
 * Paints strings as 8 x 8 cells straight into the screen's palette indices and keeps its text
 * cursor in step. printLine walks the bytes, draws the printable ones and goes through endLine to
 * wrap, break or scroll. The glyph table is constant; cursor, ink and pixels all live in the
 * Screen passed in.
 */
#include "services/text/text.hpp"

namespace firedemo {
namespace {

constexpr std::array<Glyph, 256> glyphs{{
#include "services/text/font_glyphs.inc"
}};

// The cursor rests here after a glyph in column 40. The wrap waits for the next glyph, so a text
// that exactly fills the row ends it once, not twice.
constexpr int pastRightEdge = textColumns + 1;  // column 41

void endLine(Screen& screen) {
  TextCursor c = screen.cursor();
  c.column = 1;
  if (c.row < scrollingRows) {
    ++c.row;
  } else {
    // Rows 1-24 move up one text row; the freed row is cleared, row 25 stays.
    auto& px = screen.pixels();
    constexpr int rowBytes = Screen::width * 8;
    // The ranges overlap, which std::copy allows because the destination starts before the source.
    // A line ended on row 25 scrolls too, and leaves the cursor on row 24.
    std::copy(px.begin() + rowBytes, px.begin() + scrollingRows * rowBytes, px.begin());
    std::fill(px.begin() + (scrollingRows - 1) * rowBytes, px.begin() + scrollingRows * rowBytes,
              ColourIndex{0});
    c.row = scrollingRows;
  }
  screen.moveCursor(c);
}

void drawGlyph(Screen& screen, TextCursor at, std::uint8_t code) {
  const Glyph& g = glyphs[code];
  const ColourIndex ink = screen.textColour();
  auto& px = screen.pixels();
  const int x0 = 8 * (at.column - 1);
  const int y0 = 8 * (at.row - 1);
  for (int r = 0; r < 8; ++r) {
    // Row 2, column 3 starts at x 16, y 8, index 2576. Column 41 would spill into the next pixel
    // line, so printLine wraps before drawing.
    ColourIndex* line = &px[Screen::index(x0, y0 + r)];
    for (int b = 0; b < 8; ++b) line[b] = (g[r] & (0x80 >> b)) ? ink : ColourIndex{0};
  }
}

// Control codes act instead of drawing: 10 and 13 end the line; 7, 9, 11,
// 12 and 28-31 change nothing.
bool isControlCode(std::uint8_t code) {
  return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

}  // namespace

const Glyph& glyphFor(std::uint8_t code) { return glyphs[code]; }

void setCursor(Screen& screen, std::int16_t row, std::int16_t column) {
  if (row < 1 || row > textRows || column < 1 || column > textColumns) {
    raiseRunTimeError(RunTimeErrorCode::IllegalFunctionCall, FailingOperation::setCursor);
  }
  screen.moveCursor({row, column});
}

void setTextColour(Screen& screen, std::int16_t colour) {
  if (colour < 0 || colour > 255) {
    raiseRunTimeError(RunTimeErrorCode::IllegalFunctionCall, FailingOperation::setTextColour);
  }
  screen.changeTextColour(static_cast<ColourIndex>(colour));
}

void printLine(Screen& screen, const Text& text) {
  // From column 38 there is room for 41 - 38 = 3, so a 4-byte text moves down first. Control codes
  // count towards the size although they take no cell.
  const auto room = static_cast<std::size_t>(pastRightEdge - screen.cursor().column);
  if (text.size() > room && screen.cursor().column != 1) endLine(screen);
  for (const char ch : text) {
    const auto code = static_cast<std::uint8_t>(ch);
    if (isControlCode(code)) {
      if (code == 10 || code == 13) endLine(screen);
      continue;
    }
    if (screen.cursor().column == pastRightEdge) endLine(screen);
    TextCursor c = screen.cursor();
    drawGlyph(screen, c, code);
    ++c.column;
    screen.moveCursor(c);
  }
  endLine(screen);
}

}  // namespace firedemo
