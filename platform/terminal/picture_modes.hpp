#pragma once
// The terminal's picture modes, as FIREDEMO_TERMINAL_GRAPHICS names them.

#include <cstdint>

namespace firedemo::terminal {

// The terminal's picture: as the terminal answers, kitty's graphics
// protocol, sixel, half blocks in 24-bit or xterm colours ("blocks"), or
// half blocks in the terminal's palette set to the screen's ("palette").
enum class TerminalGraphics : std::uint8_t { automatic, kitty, sixel, halfBlocks, paletteHalfBlocks };

}  // namespace firedemo::terminal
