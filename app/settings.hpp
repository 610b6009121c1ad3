#pragma once
// The program's settings, read from the environment before anything
// starts: which display to use, the frame pace and the terminal's picture.

#include <optional>
#include <string>
#include <variant>

#include "platform/terminal/terminal_graphics.hpp"

namespace firedemo {

enum class DisplayChoice { automatic, none, window, terminal };

struct Settings {
  DisplayChoice display = DisplayChoice::automatic;
  double framesPerSecond = 10.0;  // 0 = no pacing
  terminal::TerminalGraphics terminalGraphics = terminal::TerminalGraphics::automatic;
  // The time of day the demo seeds from, in place of the clock's.
  std::optional<float> seedSeconds;
};

// The pace is 0 (unpaced) or within these: at most 100 s a frame, at least
// 100 microseconds.
inline constexpr double minFramesPerSecond = 0.01;
inline constexpr double maxFramesPerSecond = 10000.0;

// From the values of FIREDEMO_DISPLAY, FIREDEMO_FPS,
// FIREDEMO_TERMINAL_GRAPHICS and FIREDEMO_SECONDS (nullopt = unset). On a
// bad value, the one line to print on standard error.
std::variant<Settings, std::string> parseSettings(const std::optional<std::string>& display,
                                                  const std::optional<std::string>& fps,
                                                  const std::optional<std::string>& terminalGraphics = std::nullopt,
                                                  const std::optional<std::string>& seconds = std::nullopt);

// What `firedemo --help` prints: the usage, the variables, the keys and
// where the manual is.
std::string_view programHelp();

// A frame rate: a decimal number, 0 or from minFramesPerSecond to
// maxFramesPerSecond; nullopt if malformed or out of range.
std::optional<double> parseFramesPerSecond(const std::string& text);

}  // namespace firedemo
