#include "app/settings.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace firedemo {

std::optional<double> parseFramesPerSecond(const std::string& text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;
  }
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  if (v != 0.0 && (v < minFramesPerSecond || v > maxFramesPerSecond)) return std::nullopt;
  return v;
}

std::variant<Settings, std::string> parseSettings(const std::optional<std::string>& display,
                                                  const std::optional<std::string>& fps,
                                                  const std::optional<std::string>& terminalGraphics) {
  Settings s;
  if (display && !display->empty()) {
    if (*display == "none") s.display = DisplayChoice::none;
    else if (*display == "window") s.display = DisplayChoice::window;
    else if (*display == "terminal") s.display = DisplayChoice::terminal;
    else
      return "firedemo: FIREDEMO_DISPLAY=" + *display +
             " is not a display; use window, terminal or none (unset: the best available)";
  }
  if (fps && !fps->empty()) {
    const auto v = parseFramesPerSecond(*fps);
    if (!v)
      return "firedemo: FIREDEMO_FPS=" + *fps +
             " is not a frame rate; use 0 (no pacing) or a number of frames a second from 0.01 to 10000";
    s.framesPerSecond = *v;
  }
  if (terminalGraphics && !terminalGraphics->empty()) {
    using terminal::TerminalGraphics;
    if (*terminalGraphics == "auto") s.terminalGraphics = TerminalGraphics::automatic;
    else if (*terminalGraphics == "kitty") s.terminalGraphics = TerminalGraphics::kitty;
    else if (*terminalGraphics == "sixel") s.terminalGraphics = TerminalGraphics::sixel;
    else if (*terminalGraphics == "palette") s.terminalGraphics = TerminalGraphics::palette;
    else if (*terminalGraphics == "blocks") s.terminalGraphics = TerminalGraphics::blocks;
    else
      return "firedemo: FIREDEMO_TERMINAL_GRAPHICS=" + *terminalGraphics +
             " is not a terminal picture; use auto, kitty, sixel, palette or blocks (unset: as the terminal answers)";
  }
  return s;
}

}  // namespace firedemo
