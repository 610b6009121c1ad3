#pragma once
// What the programs read from their environment, read once at the start and
// handed to the settings and the displays: nothing below the programs reads
// an environment variable itself. Values stay as given (nullopt or "" when
// unset) for the settings' checked parsers; the few numbers are bounded
// here.

#include <optional>
#include <string>

namespace firedemo {

struct Environment {
  // firedemo's own, as given.
  std::optional<std::string> display;           // FIREDEMO_DISPLAY
  std::optional<std::string> framesPerSecond;   // FIREDEMO_FPS
  std::optional<std::string> terminalGraphics;  // FIREDEMO_TERMINAL_GRAPHICS
  std::optional<std::string> seconds;           // FIREDEMO_SECONDS
  std::optional<std::string> scale;             // FIREDEMO_SCALE
  bool debug = false;  // FIREDEMO_DEBUG=1: the displays say what they chose, and why

  // The terminal's.
  std::optional<std::string> term;       // TERM
  std::optional<std::string> colorTerm;  // COLORTERM
  std::optional<std::string> tmux, sty;  // TMUX, STY: inside tmux or screen
  std::optional<std::string> lcAll, lcCtype, lang;
  int columns = 0, lines = 0;  // COLUMNS, LINES: a whole number from 1 to 65535, else 0

  // The window system's.
  std::string x11Display;         // DISPLAY
  std::string waylandDisplay;     // WAYLAND_DISPLAY
  bool waylandSocket = false;     // WAYLAND_SOCKET set: a connection handed over by the compositor
  std::string screensaverWindow;  // XSCREENSAVER_WINDOW
  std::string videoDriver;        // SDL_VIDEODRIVER: the user's own choice of window system
  bool renderDriverChosen = false;  // SDL_RENDER_DRIVER set
  bool sessionBus = false;          // DBUS_SESSION_BUS_ADDRESS set
  std::optional<std::string> libglAlwaysSoftware, galliumDriver;  // LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER

  bool hasWindowSystem() const { return !videoDriver.empty() || !x11Display.empty() || !waylandDisplay.empty(); }
};

// This process's environment.
Environment environmentOfThisProcess();

// The value's characters, or null when unset: for interfaces that tell the
// two apart.
inline const char* orNull(const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; }

}  // namespace firedemo
