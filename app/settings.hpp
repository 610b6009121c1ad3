#pragma once
// The program's two settings, read from the environment before anything
// starts: which display to use and the frame pace.

#include <optional>
#include <string>
#include <variant>

namespace firedemo {

enum class DisplayChoice { automatic, none, window, terminal };

struct Settings {
  DisplayChoice display = DisplayChoice::automatic;
  double framesPerSecond = 10.0;  // 0 = no pacing
};

inline constexpr double maxFramesPerSecond = 10000.0;

// From the values of FIREDEMO_DISPLAY and FIREDEMO_FPS (nullopt = unset).
// On a bad value, the one line to print on standard error.
std::variant<Settings, std::string> parseSettings(const std::optional<std::string>& display,
                                                  const std::optional<std::string>& fps);

// A frame rate: a decimal number from 0 to maxFramesPerSecond; nullopt if malformed.
std::optional<double> parseFramesPerSecond(const std::string& text);

}  // namespace firedemo
