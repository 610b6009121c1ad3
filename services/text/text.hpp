#pragma once
// Text on the graphics screen: 25 rows by 40 columns of 8 x 8 cells. A cell
// is nothing but its 64 pixels; printing repaints a cell whole.

#include <array>
#include <cstdint>
#include <string>

#include "services/screen/screen.hpp"
#include "services/text/text_type.hpp"

namespace firedemo {

inline constexpr int textRows = 25;
inline constexpr int textColumns = 40;
inline constexpr int scrollingRows = 24;  // rows 1-24 scroll; row 25 never does

using Glyph = std::array<std::uint8_t, 8>;  // top row first, top bit leftmost

// The 8 x 8 glyph of a character code (code-page-437 order).
const Glyph& glyphFor(std::uint8_t code);

// Row 1-25, column 1-40; anything else is run-time error 5, cursor unchanged.
void setCursor(Screen& screen, std::int16_t row, std::int16_t column);

// Colour 0-255; anything else is run-time error 5, colour unchanged.
void setTextColour(Screen& screen, std::int16_t colour);

// Draws the text at the cursor, then ends the line. A text longer than the
// room left on the row, from a column other than 1, starts on the next row.
void printLine(Screen& screen, const Text& text);

}  // namespace firedemo
