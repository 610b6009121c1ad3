#pragma once
// The terminal modes the display sets and the bytes that take the terminal
// over and give it back.

#include <string>
#include <string_view>
#include <termios.h>

#include "platform/terminal/key_decoder.hpp"

namespace firedemo::terminal {

// The alternate screen (the user's screen and scrollback stay as they are
// and nothing of the picture reaches the scrollback), the cursor hidden. The
// first frame then draws every cell.
inline constexpr std::string_view terminalTakeOverBytes = "\x1b[?1049h\x1b[?25l";

// Gives the terminal back: CAN ends any sequence a cut-short frame left
// open, then synchronized update off, colours and attributes reset, the
// cursor shown, the screen cleared and the cursor at the top left (where a
// terminal has no alternate screen, that is the screen left), then the
// user's screen back.
inline constexpr std::string_view terminalRestoreBytes =
    "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[2J\x1b[H\x1b[?1049l";

// After the palette mode, following terminalRestoreBytes, the terminal's
// palette as it was: each entry the terminal reported set back to that
// colour (OSC 4), each other reset to the terminal's own (OSC 104 ; n); one
// entry a sequence, as some terminals honour only the first number, or no
// OSC 104 without one.
std::string paletteRestoreBytes(const ReportedPalette& reported);

// The modes found, with no echo, no canonical input, no signals or flow
// control from keys, bytes passed as typed (CR stays CR, nothing stripped),
// and reads that return at once. Output processing is left as found.
termios rawMode(const termios& found);

// 24-bit colour when COLORTERM says the terminal has it.
bool supportsTrueColour(const char* colorterm);

// Whether the locale's characters are UTF-8, as LC_ALL, else LC_CTYPE, else
// LANG names it (the first set and not empty; none: the C locale's ASCII).
bool localeIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace firedemo::terminal
