#pragma once
// What a picture mode's encoder is made from, and what it makes.

#include <memory>
#include <string>

#include "platform/terminal/cell_layout.hpp"
#include "platform/terminal/half_block_encoder.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/picture_encoder.hpp"
#include "platform/terminal/picture_modes.hpp"
#include "platform/terminal/terminal_graphics.hpp"

namespace firedemo::terminal {

// The terminal as the display found it.
struct EncoderSetting {
  int columns = 0, rows = 0;
  CellPixels cell;  // a cell in pixels, for an image
  CellShape shape;  // a cell's shape, for half blocks
  const TerminalReplies& replies;
  bool trueColour = false;  // half blocks in 24-bit colour rather than xterm's
};

struct ModeEncoder {
  std::unique_ptr<PictureEncoder> encoder;  // null: the picture does not fit
  TerminalGraphics graphics = TerminalGraphics::halfBlocks;  // what it draws
  CellColours colours = CellColours::xterm;                  // the half blocks' colours
  bool cells = false;  // drawn in character cells (UTF-8 half blocks)
  std::string shown;   // what the terminal shows, for FIREDEMO_DEBUG
};

}  // namespace firedemo::terminal
