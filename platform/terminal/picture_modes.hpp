#pragma once
// The terminal's picture modes, one row each: the name
// FIREDEMO_TERMINAL_GRAPHICS gives it, what it is, whether it asks the
// terminal anything, what the terminal must answer for `auto` to pick it
// (the rows in `auto`'s order), and how its encoder is made. The settings'
// parser, `auto`'s choice, the display's FIREDEMO_DEBUG line and --help are
// derived from this table; a test holds the docs' lists to it. Adding a
// mode: docs/adding-a-picture-mode.md.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace firedemo::terminal {

// The terminal's picture: as the terminal answers, kitty's graphics
// protocol, sixel, half blocks in 24-bit or xterm colours ("blocks"), or
// half blocks in the terminal's palette set to the screen's ("palette").
enum class TerminalGraphics : std::uint8_t { automatic, kitty, sixel, halfBlocks, paletteHalfBlocks };

struct TerminalReplies;  // platform/terminal/key_decoder.hpp
struct EncoderSetting;   // platform/terminal/mode_encoder.hpp
struct ModeEncoder;      // platform/terminal/mode_encoder.hpp

struct PictureMode {
  std::string_view name;     // FIREDEMO_TERMINAL_GRAPHICS's value
  TerminalGraphics graphics;
  std::string_view summary;  // what it is, for --help and the docs
  // Whether the terminal is sent the queries when this mode is asked for
  // (for its sizes, or to read its palette); `auto` always asks.
  bool asksTerminal;
  // Whether `auto` picks it for these replies; the first row that holds wins.
  bool (*answered)(const TerminalReplies& replies);
  std::string_view whenAnswered;  // that condition, for FIREDEMO_DEBUG and the docs
  // The encoder for the terminal at this size; no encoder when the picture
  // does not fit (then half blocks draw it).
  ModeEncoder (*makeEncoder)(const EncoderSetting& setting);
};

inline constexpr std::string_view automaticPictureName = "auto";
inline constexpr std::string_view automaticPictureSummary = "as the terminal answers";

// The table, in the order `auto` tries its rows.
std::span<const PictureMode> pictureModes();

// The row of a mode; `automatic` has none (null).
const PictureMode* pictureModeOf(TerminalGraphics graphics);

// FIREDEMO_TERMINAL_GRAPHICS=name's choice: "auto" or a row's name; nullopt
// for a name that is neither.
std::optional<TerminalGraphics> findPictureMode(std::string_view name);

// The names, for a person: "auto, kitty, sixel, palette or blocks".
std::string pictureModeNames();

}  // namespace firedemo::terminal
