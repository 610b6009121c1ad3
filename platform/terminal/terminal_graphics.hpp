#pragma once
// Which picture the terminal gets: kitty's graphics protocol, sixel, half
// blocks in the terminal's own palette set to the screen's, or half blocks
// in 24-bit or xterm colours, chosen from what the terminal answers to a few
// queries at start, and where an image goes in the text area.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/picture_modes.hpp"
#include "platform/terminal/cell_layout.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::terminal {

// Sent once at start, answered in this order: the image protocol's query
// (an image of one pixel, not stored), the text area and a cell in pixels,
// the largest sixel image, a 24-bit background set and read back (DECRQSS)
// and attributes reset, palette entry 0 read (OSC 4, ended by BEL: some
// terminals answer an ST-ended colour query with a lone ESC), and Primary
// Device Attributes, which every terminal answers and so marks the end of
// the replies.
inline constexpr std::string_view terminalQueries =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[14t\x1b[16t"
    "\x1b[?2;1;0S"
    "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"
    "\x1b]4;0;?\x07"
    "\x1b[c";

// Before the palette mode sets the terminal's palette: every entry it sets
// (all 256) read, so the end can set each back as it was; one query an
// entry (some terminals answer only the first of several in one sequence),
// BEL-ended, then the device attributes to end the replies.
const std::string& paletteQueries();

// After a resize, what it may have changed: the text area, the cell and
// the largest sixel image, then the attributes again to end the replies.
inline constexpr std::string_view resizeQueries = "\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[c";

// How long the replies are waited for: a terminal that answers nothing costs
// no more than this.
inline constexpr int replyWaitMilliseconds = 200;

// tmux and screen pass neither protocol through as a picture.
bool insideMultiplexer(const char* tmux, const char* sty, const char* term);

// Why a terminal whose TERM is `term` (null: unset) is not drawn on: a dumb
// terminal, or one of no known type, may show escape sequences as text.
// Empty when it is drawn on.
std::string whyNotDrawnOn(const char* term);

// The picture for a terminal that gave these replies: the one asked for, or
// with `automatic` the first row of the picture modes' table whose answer
// came (kitty graphics, sixel, the palette mode), else half blocks.
TerminalGraphics chooseGraphics(TerminalGraphics requested, const TerminalReplies& replies);

// Half blocks in 24-bit colour: as `COLORTERM` says (truecolor, 24bit) when
// it does, else as the graphic rendition read back says.
bool chooseTrueColour(const char* colorterm, const TerminalReplies& replies);

// What the replies said, for a person: "image query answered OK, text area
// 800 x 600, ..." or "nothing".
std::string describeReplies(const TerminalReplies& replies);

struct CellPixels {
  int width = 0, height = 0;
  friend bool operator==(const CellPixels&, const CellPixels&) = default;
};

// A cell's size in pixels: as the terminal reported it, else the kernel's
// window size in pixels (when set) over the cells, else the text area as
// reported over the cells (some terminals count a scrollbar and borders in
// it), else 8 x 16 (small, so a guess keeps the picture inside the area). A cell
// larger than maxReportedCellPixels is not believed.
CellPixels cellPixelsOf(const TerminalReplies& replies, int columns, int rows, int windowWidth, int windowHeight);
inline constexpr CellPixels fallbackCellPixels{8, 16};

// A cell's shape for the half blocks: the cell as reported, else the
// kernel's window size in pixels, else the text area as reported, over the
// cells, kept exact rather than divided; else twice as tall as wide.
CellShape cellShapeOf(const TerminalReplies& replies, int columns, int rows, int windowWidth, int windowHeight);

// An image of the screen at 4:3 for a text area of columns x rows cells:
// 320 s x 240 s pixels (each screen pixel s wide, rows repeated for the
// aspect), s the largest whole number that fits, centred.
struct ImageLayout {
  int scale = 0;  // 0: the area is smaller than 320 x 240 pixels
  int width = 0, height = 0;
  int column = 0, row = 0;       // the cell of the top left corner, 0-based
  int offsetX = 0, offsetY = 0;  // pixels into that cell
  friend bool operator==(const ImageLayout&, const ImageLayout&) = default;
};

// The largest scale drawn, 1280 x 960 pixels, whatever size the terminal
// reports, so the memory and the bytes of a frame stay bounded.
inline constexpr int maxImageScale = 4;

// The screen row that row y of an image at `scale` shows: the 200 rows
// stretched over 240 x scale, as every output stretches them.
inline int imageSourceRow(int y, int scale) { return Screen::rowUnder(y, Screen::aspectHeight * scale); }

// `maxWidth` / `maxHeight` (0: none) bound the image; `cellAligned` puts its
// corner on a cell's corner (sixel) and keeps its bottom off the last row,
// where drawing it would scroll the screen.
// `maxScale` (0: none) bounds the scale.
ImageLayout layOutImage(int columns, int rows, CellPixels cell, int maxWidth, int maxHeight, bool cellAligned,
                        int maxScale = 0);

}  // namespace firedemo::terminal
