#pragma once
// The choices of how a display shows the picture that the settings name,
// apart from the displays that carry them out.

#include <cstdint>

namespace firedemo::terminal {

// The terminal's picture: as the terminal answers, kitty's graphics
// protocol, sixel, half blocks in the terminal's palette set to the
// screen's, or half blocks in 24-bit or xterm colours.
enum class TerminalGraphics : std::uint8_t { automatic, kitty, sixel, blocks, palette };

}  // namespace firedemo::terminal
