#include "platform/window/video_start.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/posix/signals.hpp"
#include "platform/window/wayland_probe.hpp"
#include "platform/window/window_log.hpp"
#include "platform/window/x11_probe.hpp"

namespace firedemo::window {
namespace {

constexpr char appId[] = "firedemo";  // the desktop entry's name: Wayland app id and X11 class
// Long enough for a busy compositor; a silent one cannot hold up the start.
constexpr std::chrono::milliseconds waylandProbeTimeout{2000};
// The same for an X server, or a forwarded DISPLAY that went silent.
constexpr std::chrono::milliseconds x11ProbeTimeout{2000};

// The driver with the display it was asked to reach: "x11 on DISPLAY=:1".
std::string driverName(const char* driver, const Environment& environment) {
  const bool x11 = std::strcmp(driver, "x11") == 0;
  return std::string(driver) + " on " + (x11 ? "DISPLAY=" + environment.x11Display
                                             : "WAYLAND_DISPLAY=" + environment.waylandDisplay);
}

// SDL's video start connects to the session's D-Bus; where there is no
// session bus (a bare X server), the D-Bus library would launch one, which
// costs the start some 20 ms and outlives the program. The window needs no
// bus (the screensaver is allowed, text input is off): while SDL starts, the
// unset bus address is one of no known transport, so connecting fails at once.
class NoBusLaunch {
 public:
  explicit NoBusLaunch(const Environment& environment) : set_(!environment.sessionBus) {
    if (set_) setenv(variable, "disabled:", 1);
  }
  ~NoBusLaunch() {
    if (set_) unsetenv(variable);
  }
  NoBusLaunch(const NoBusLaunch&) = delete;
  NoBusLaunch& operator=(const NoBusLaunch&) = delete;

 private:
  static constexpr const char* variable = "DBUS_SESSION_BUS_ADDRESS";
  bool set_;
};

// SDL's video subsystem on one driver ("": SDL's own choice).
bool startDriver(const WindowOptions& options, const std::string& driver, bool& foreignWindowFound,
                 std::string& whyNot) {
  // A window system that accepted the connection and never answers holds
  // the start for ever (or, looked at first, for the probe's time), in
  // calls that retry after an interruption: an end signal meanwhile ends
  // the program at once.
  const posix::EndSignals::AtOnce uninterruptible;
  // SDL 2.26 crashes in SDL_Init where the compositor has no seat, and
  // waits for good where it does not answer: the compositor is looked at
  // first.
  if (driver == "wayland" && !waylandCompositorUsable(waylandProbeTimeout, options.environment.waylandSocket, whyNot)) return false;
  // An X server that does not answer is passed over as one that is not
  // there; a window given to draw into is looked for on it before SDL
  // is handed it.
  const std::string& chosen = options.environment.videoDriver;
  X11Look look;  // its connection open until SDL's is
  if (driver == "x11" || (driver.empty() && chosen == "x11")) {
    look = lookAtX11Server(x11ProbeTimeout, options.foreignWindow);
    if (!look.answered) {
      whyNot = look.whyNot;
      return false;
    }
    foreignWindowFound = look.windowExists;
  }
  if (!driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
  const NoBusLaunch noBusLaunch(options.environment);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  whyNot = sdlReason();
  return false;
}

}  // namespace

bool startWindowSystem(const WindowOptions& options, bool& foreignWindowFound, std::string& whyNot) {
  // SIGINT stays ignored and SIGTERM and SIGHUP reach the program's own
  // handler: SDL must not turn them into a quit request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

  if (options.drivers.empty()) {
    whyNot = "no window system: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  // SDL 2 reads the window's class and app id from the environment only;
  // a value the user set stays.
  setenv("SDL_VIDEO_X11_WMCLASS", appId, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", appId, 0);
  std::string reasons;
  for (const std::string& driver : options.drivers) {
    std::string why;
    if (startDriver(options, driver, foreignWindowFound, why)) {
      debugLine(options.environment, std::string("window on SDL's ") + SDL_GetCurrentVideoDriver() + " video driver");
      return true;
    }
    const std::string reason = (!driver.empty() ? driverName(driver.c_str(), options.environment) + ": " : std::string()) + why;
    debugLine(options.environment, "no window: " + reason);
    if (!reasons.empty()) reasons += "; ";
    reasons += reason;
  }
  whyNot = "cannot start the window system (" + reasons + ")";
  return false;
}

}  // namespace firedemo::window
