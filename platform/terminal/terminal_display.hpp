#pragma once
// The display that draws in the terminal on standard output.

#include <chrono>
#include <memory>
#include <optional>

#include "platform/terminal/terminal_graphics.hpp"
#include "services/display.hpp"

namespace firedemo::terminal {

struct TerminalOptions {
  bool readKeys = true;  // standard input is the terminal (not redirected)
  int inputFd = 0;       // where keys come from
  int outputFd = 1;      // the terminal drawn on
  // 24-bit colour or the xterm colours; unset: as COLORTERM says.
  std::optional<bool> trueColour{};
  // How long a frame may wait for the terminal to take it in before the
  // rest is left for later and the frames until then are skipped.
  std::chrono::milliseconds outputWait{25};
  // The picture: `automatic` asks the terminal (when keys are read from it;
  // else half blocks) unless it runs inside tmux or screen.
  TerminalGraphics graphics = TerminalGraphics::automatic;
  // Inside tmux or screen; unset: as TMUX, STY and TERM say.
  std::optional<bool> multiplexer{};
  std::chrono::milliseconds replyWait{replyWaitMilliseconds};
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
