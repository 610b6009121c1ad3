#pragma once
// Turns frames of the screen into the bytes that draw them in a terminal:
// one character cell per two pixels: a cell whose pixels differ as the
// upper half block, its foreground above and its background below, a cell
// of one colour as a space on that colour (never a block glyph, which a
// font may draw short of the cell's edges),
// 24-bit colours or the nearest xterm colours, the picture centred on black.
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

class FrameEncoder final : public PictureEncoder {
 public:
  // `shape`: the terminal's cells, for a 4:3 picture.
  FrameEncoder(int columns, int rows, bool trueColour, CellShape shape = usualCellShape);

  // The bytes of the next frame; empty when nothing on the terminal changes.
  // The bytes are valid until the next call.
  const std::string& encode(const Screen::Pixels& pixels, const Palette& palette) override;

  // A new terminal size: lays the picture out again; the next frame is drawn whole.
  void resize(int columns, int rows);
  // The next frame is drawn whole (the terminal's contents are unknown).
  void redrawAll() override { full_ = true; }

  const CellLayout& layout() const { return layout_; }
  bool trueColour() const { return trueColour_; }

 private:
  using Colour = std::uint32_t;  // 0xRRGGBB in 24-bit colour, else the xterm index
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
  void emitCell(Cell cell, State& state, std::string& out) const;
  void emitColours(bool foreground, Colour fg, bool background, Colour bg, std::string& out) const;
  void moveTo(int row, int column, std::size_t cellIndex, std::string& out);
  void drawWhole();
  void drawChanges();

  bool trueColour_;
  CellShape shape_;
  CellLayout layout_;
  PictureScaler scaler_;
  Rgb8 lastRgb_{0, 0, 0};
  Colour lastXterm_ = 16;  // the xterm colour of lastRgb_
  std::vector<Cell> cells_;  // the picture's cells, row-major, this frame
  std::vector<Cell> shown_;  // the same as the terminal shows them
  bool full_ = true;
  State state_;
  std::string out_;
  std::string scratch_;
};

}  // namespace firedemo::terminal
