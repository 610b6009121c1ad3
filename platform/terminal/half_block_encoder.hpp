#pragma once
// Turns frames of the screen into the bytes that draw them in a terminal:
// one character cell per two pixels: a cell whose pixels differ as the
// upper half block, its foreground above and its background below, a cell
// of one colour as a space on that colour (never a block glyph, which a
// font may draw short of the cell's edges),
// 24-bit colours, the nearest xterm colours, or the terminal's own 256
// colours set to the screen's palette (OSC 4) and named by index, the
// picture centred on black.
// The first frame after construction or a resize draws every cell; later
// frames send only the cells that changed, with as few cursor moves and
// colour changes as the choice between them allows. Each frame is wrapped in
// synchronized-update mode so a terminal never shows half of one.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/cell_layout.hpp"
#include "platform/terminal/picture_encoder.hpp"
#include "platform/terminal/picture_scaler.hpp"
#include "services/screen/palette.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::terminal {

// How a cell names its colours: the nearest of xterm's 240 fixed colours
// (38;5;N), 24-bit (38;2;R;G;B), or the index of the terminal's palette
// set to the screen's (38;5;N, the palette sent first and again for each
// entry that changes; the colours of a picture smaller than the screen,
// which mixes pixels, the nearest entry's).
enum class CellColours : std::uint8_t { xterm, trueColour, palette };

class HalfBlockEncoder final : public PictureEncoder {
 public:
  // `shape`: the terminal's cells, for a 4:3 picture.
  HalfBlockEncoder(int columns, int rows, CellColours colours, CellShape shape = usualCellShape);
  HalfBlockEncoder(int columns, int rows, bool trueColour, CellShape shape = usualCellShape)
      : HalfBlockEncoder(columns, rows, trueColour ? CellColours::trueColour : CellColours::xterm, shape) {}

  // The bytes of the next frame; empty when nothing on the terminal changes.
  // The bytes are valid until the next call.
  const std::string& encode(const Screen::Pixels& pixels, const Palette& palette) override;

  // A new terminal size: lays the picture out again; the next frame is drawn whole.
  void resize(int columns, int rows);
  // The next frame is drawn whole (the terminal's contents, and its
  // palette, are unknown).
  void redrawAll() override {
    full_ = true;
    paletteSent_ = false;
  }

  // Each frame's bytes assume nothing of where earlier frames left the
  // cursor and the colours, so they may follow any other frame of the same
  // layout (a server sends one stream of frames to viewers that joined at
  // different frames). A few bytes more a frame.
  void setSelfContainedFrames(bool on) { selfContained_ = on; }

  const CellLayout& layout() const { return layout_; }
  bool trueColour() const { return colours_ == CellColours::trueColour; }
  CellColours colours() const { return colours_; }

 private:
  using Colour = std::uint32_t;  // 0xRRGGBB in 24-bit colour, else the xterm or palette index
  struct Cell {
    Colour upper, lower;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct State {  // what the bytes so far leave the terminal in
    Colour foreground = 0, background = 0;
    bool foregroundKnown = false, backgroundKnown = false;
    int row = -1, column = -1;  // the cursor; -1 = unknown
  };

  Colour colourOf(Rgb8 c);
  Colour nearestEntry(Rgb8 c);
  void sendPalette(const std::array<Rgb8, 256>& colours);
  void emitCell(Cell cell, State& state, std::string& out) const;
  void emitColours(bool foreground, Colour fg, bool background, Colour bg, std::string& out) const;
  void moveTo(int row, int column, std::size_t cellIndex, std::string& out);
  void drawWhole();
  void drawChanges();

  CellColours colours_;
  CellShape shape_;
  CellLayout layout_;
  PictureScaler scaler_;
  Rgb8 lastRgb_{0, 0, 0};
  Colour lastXterm_ = 0;  // the xterm colour (or palette entry) of lastRgb_
  std::vector<Cell> cells_;  // the picture's cells, row-major, this frame
  std::vector<Cell> shown_;  // the same as the terminal shows them
  bool full_ = true;
  bool selfContained_ = false;
  // The palette mode: the terminal's palette as sent, the entry nearest
  // black (the margins), a cache of nearest entries for mixed colours, and
  // the palette changes for the next frame.
  std::array<Rgb8, 256> sentPalette_{};
  bool paletteSent_ = false;
  Colour black_ = 0;
  struct Nearest {
    Rgb8 colour;
    std::uint8_t entry;
    bool known;
  };
  std::vector<Nearest> nearest_;
  std::vector<Nearest> distinct_;  // each colour of the palette once, at its first entry
  std::string paletteChanges_;
  State state_;
  std::string out_;
  std::string scratch_;
};

}  // namespace firedemo::terminal
