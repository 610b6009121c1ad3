#pragma once
// The display that draws in the terminal on standard output.

#include <chrono>
#include <memory>
#include <optional>

#include "common/environment.hpp"
#include "platform/terminal/half_block_encoder.hpp"
#include "platform/terminal/terminal_graphics.hpp"
#include "services/display.hpp"

namespace firedemo::terminal {

// What the display chose, for tests and tools that compare with it.
struct TerminalChoice {
  TerminalGraphics graphics = TerminalGraphics::halfBlocks;  // as drawn (half blocks where an image does not fit)
  CellColours colours = CellColours::xterm;              // the half blocks' colours
  CellShape shape{};                                     // the half blocks' cells
  int columns = 0, rows = 0;
};

struct TerminalOptions {
  bool readKeys = true;  // standard input is the terminal (not redirected)
  int inputFd = 0;       // where keys come from
  int outputFd = 1;      // the terminal drawn on
  // The variables the display reads: TERM, COLORTERM, TMUX, STY, COLUMNS,
  // LINES, the locale's and FIREDEMO_DEBUG ("unset" below: as they say).
  Environment environment{};
  // Half blocks in 24-bit colour or the xterm colours; unset: as COLORTERM
  // says when it names 24-bit colour, else as the terminal answers.
  std::optional<bool> trueColour{};
  // How long a frame may wait for the terminal to take it in before the
  // rest is left for later and the frames until then are skipped.
  std::chrono::milliseconds outputWait{25};
  // The picture: `automatic` asks the terminal (when keys are read from it;
  // else half blocks) unless it runs inside tmux or screen. In the palette
  // mode the terminal's palette is given back at the end, as the modes are.
  TerminalGraphics graphics = TerminalGraphics::automatic;
  // Inside tmux or screen; unset: as TMUX, STY and TERM say.
  std::optional<bool> multiplexer{};
  std::chrono::milliseconds replyWait{replyWaitMilliseconds};
  // After the terminal is given back, what it answered and the picture and
  // colours chosen, and why, on standard error; unset: as FIREDEMO_DEBUG=1 says.
  std::optional<bool> debug{};
  // Where the display records its choice at each layout (none: nowhere).
  TerminalChoice* choice = nullptr;
  // Half blocks are UTF-8 characters: where the locale's are not, one line
  // says so on `noteFd` once the terminal is given back. Unset: as LC_ALL,
  // LC_CTYPE and LANG say.
  std::optional<bool> utf8Locale{};
  int noteFd = 2;
};

// A display that takes over the terminal at openMode; openMode fails when
// the output is not a terminal.
std::unique_ptr<Display> makeTerminalDisplay(const TerminalOptions& options);

}  // namespace firedemo::terminal
