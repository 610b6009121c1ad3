#pragma once
// The program's settings, read from the environment before anything
// starts: which display to use, the frame pace and the terminal's picture.

#include <optional>
#include <string>
#include <variant>

#include "platform/terminal/picture_modes.hpp"
#include "common/environment.hpp"
#include "common/parse.hpp"
#include "demo/pace.hpp"
#include "common/window_layout.hpp"

namespace firedemo {

struct DisplayRow;  // app/displays.hpp

struct Settings {
  const DisplayRow* display = nullptr;  // FIREDEMO_DISPLAY's row; null: the automatic choice
  double framesPerSecond = defaultFramesPerSecond;  // 0 = no pacing
  terminal::TerminalGraphics terminalGraphics = terminal::TerminalGraphics::automatic;
  // The time of day the demo seeds from, in place of the clock's.
  std::optional<float> seedSeconds;
  window::Scaling windowScaling = window::Scaling::smooth;
};

// From the values of FIREDEMO_DISPLAY, FIREDEMO_FPS,
// FIREDEMO_TERMINAL_GRAPHICS, FIREDEMO_SECONDS and FIREDEMO_SCALE (nullopt =
// unset). On a bad value, the one line to print on standard error.
std::variant<Settings, std::string> parseSettings(const std::optional<std::string>& display,
                                                  const std::optional<std::string>& fps,
                                                  const std::optional<std::string>& terminalGraphics = std::nullopt,
                                                  const std::optional<std::string>& seconds = std::nullopt,
                                                  const std::optional<std::string>& scale = std::nullopt);

// The same from the environment read at the start.
std::variant<Settings, std::string> parseSettings(const Environment& environment);

// What `firedemo --help` prints: the usage, the variables, the keys and
// where the manual is.
std::string programHelp();

}  // namespace firedemo
