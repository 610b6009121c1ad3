// The desktop window display on SDL2: the screen in a resizable window,
// key presses as PC keystrokes, the close button as the end of the program.

#include "platform/window/window_display.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"
#include "platform/window/connection_watch.hpp"
#include "platform/window/foreign_window.hpp"
#include "platform/window/frame_painter.hpp"
#include "platform/window/renderer_choice.hpp"
#include "platform/window/window_painter.hpp"
#include "platform/window/wayland_shm.hpp"
#include "platform/window/wayland_probe.hpp"
#include "common/window_layout.hpp"
#include "platform/window/window_keys.hpp"
#include "platform/window/x11_failures.hpp"
#include "platform/window/x11_probe.hpp"

namespace firedemo::window {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char windowTitle[] = "fire demo";
constexpr char appId[] = "firedemo";  // the desktop entry's name: Wayland app id and X11 class
// Long enough for a busy compositor; a silent one cannot hold up the start.
constexpr std::chrono::milliseconds waylandProbeTimeout{2000};
// The same for an X server, or a forwarded DISPLAY that went silent.
constexpr std::chrono::milliseconds x11ProbeTimeout{2000};

// Whether the renderer is OpenGL on a software rasteriser.
bool drawsWithSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned int);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned int glRenderer = 0x1F01;  // GL_RENDERER; the renderer's context is current
  const auto* name = reinterpret_cast<const char*>(getString(glRenderer));
  return name != nullptr && namesSoftwareRasteriser(name);
}

// The driver with the display it was asked to reach: "x11 on DISPLAY=:1".
std::string driverName(const char* driver, const Environment& environment) {
  const bool x11 = std::strcmp(driver, "x11") == 0;
  return std::string(driver) + " on " + (x11 ? "DISPLAY=" + environment.x11Display
                                             : "WAYLAND_DISPLAY=" + environment.waylandDisplay);
}

// FIREDEMO_DEBUG=1: how the window system was chosen, on standard error.
void debugLine(const Environment& environment, const std::string& line) {
  if (environment.debug) posix::writeAll(2, "firedemo: " + line + "\n");
}

std::string hexadecimal(unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

std::string sdlReason() {
  const char* e = SDL_GetError();
  return e != nullptr && *e != '\0' ? e : "unknown SDL error";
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

class SdlWindowDisplay final : public Display {
 public:
  explicit SdlWindowDisplay(const WindowOptions& options) : options_(options) {}
  ~SdlWindowDisplay() override { close(); }

  bool openMode(std::string& whyNot) override {
    if (window_ != nullptr) return true;
    {
      // The window system's calls while the window is made cannot be cut
      // short: an end signal meanwhile ends the program at once.
      const posix::EndSignals::AtOnce uninterruptible;
      if (startVideo(whyNot) && createWindow(whyNot)) {
        watch_.emplace(window_);
        return true;
      }
    }
    close();
    return false;
  }

  void present(const Screen& screen) override {
    if ((renderer_ == nullptr && !soft_) || gone_ || !failure_.empty()) return;
    const auto now = SteadyClock::now();
    if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) {
      // Nothing is seen: an unpaced run waits about a refresh a frame instead
      // of spinning; a paced one is slower than that and never waits here.
      posix::sleepUntil(lastPresent_ + refreshInterval_);  // an end signal cuts it short
      lastPresent_ = SteadyClock::now();
      return;
    }
    // A Wayland compositor asks for each frame of a shared-memory window and
    // asks for none while it hides it: until it does, the run waits about a
    // refresh a frame, as an OpenGL window's buffer swap would.
    if (shm_ && !shm_->wantsFrame()) {
      posix::sleepUntil(lastPresent_ + refreshInterval_);
      lastPresent_ = SteadyClock::now();
      return;
    }
    // A frame that comes within a refresh of the last one shown could not
    // reach the monitor; skipping it keeps the vsync wait out of the pace.
    if (holdsFrame() && now - lastPresent_ < refreshInterval_ * 9 / 10) return;
    if (soft_) {
      soft_->show(screen.pixels(), screen.palette());
      if (shm_ && !shm_->failure().empty()) fail(shm_->failure());
    } else {
      if (!painter_->upload(screen)) return;
      painter_->draw();
    }
    lastPresent_ = now;
  }

  void collectKeys(KeystrokeQueue& buffer) override {
    if (window_ == nullptr) return;
    bool redraw = false;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      if (const auto why = failures_->failureOf(e)) {
        // A request on a window of another program's that it destroyed
        // fails: the end, as the window's destruction is.
        if (options_.foreignWindow != 0 && (gone_ || !foreignWindowExists(window_))) gone_ = endRequested_ = true;
        else fail(*why);
      }
      switch (e.type) {
        case SDL_QUIT: endRequested_ = true; break;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: endRequested_ = true; break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
              if (surface_) surface_->invalidate();
              redraw = true;
              break;
            case SDL_WINDOWEVENT_EXPOSED: redraw = true; break;
            case SDL_WINDOWEVENT_DISPLAY_CHANGED: readRefreshInterval(); break;
            default: break;
          }
          break;
        case SDL_KEYDOWN:
          if (options_.foreignWindow != 0) break;  // the keys belong to the window's owner
          if (togglesFullscreen(e.key.keysym)) {
            if (e.key.repeat == 0) toggleFullscreen();
            redraw = true;
          } else if (const auto k = windowKeystroke(e.key.keysym)) {
            buffer.push(*k);  // dropped when the buffer is full
          }
          break;
        case SDL_SYSWMEVENT:
          if (foreignWindowGone(e, options_.foreignWindow)) gone_ = endRequested_ = true;
          break;
        case SDL_RENDER_TARGETS_RESET: redraw = true; break;
        case SDL_RENDER_DEVICE_RESET:
          if (painter_) painter_->discardTextures();  // every texture is lost; made again at the next frame
          break;
        default: break;
      }
    }
    if (const auto why = watch_ ? watch_->failure() : std::nullopt) fail(*why);
    if (const auto why = failures_->connectionFailure()) fail(*why);
    // The last frame again after a resize or an expose, so the window is not
    // left blank until the next frame when the pace is slow.
    if (redraw && !gone_ && failure_.empty() &&
        (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0) {
      if (soft_) soft_->showAgain();
      else if (painter_) painter_->draw();
    }
  }

  bool endRequested() override { return endRequested_; }
  std::string failure() const override { return failure_; }

  void restore() override { close(); }

 private:
  bool startVideo(std::string& whyNot) {
    // SIGINT stays ignored and SIGTERM and SIGHUP reach the program's own
    // handler: SDL must not turn them into a quit request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

    if (options_.drivers.empty()) {
      whyNot = "no window system: neither DISPLAY nor WAYLAND_DISPLAY is set";
      return false;
    }
    // SDL 2 reads the window's class and app id from the environment only;
    // a value the user set stays.
    setenv("SDL_VIDEO_X11_WMCLASS", appId, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", appId, 0);
    failures_.emplace();
    std::string reasons;
    for (const std::string& driver : options_.drivers) {
      std::string why;
      if (startDriver(driver, why)) {
        videoStarted_ = true;
        debugLine(options_.environment, std::string("window on SDL's ") + SDL_GetCurrentVideoDriver() + " video driver");
        return true;
      }
      const std::string reason = (!driver.empty() ? driverName(driver.c_str(), options_.environment) + ": " : std::string()) + why;
      debugLine(options_.environment, "no window: " + reason);
      if (!reasons.empty()) reasons += "; ";
      reasons += reason;
    }
    whyNot = "cannot start the window system (" + reasons + ")";
    return false;
  }

  bool startDriver(const std::string& driver, std::string& whyNot) {
    // A window system that accepted the connection and never answers holds
    // the start for ever (or, looked at first, for the probe's time), in
    // calls that retry after an interruption: an end signal meanwhile ends
    // the program at once.
    const posix::EndSignals::AtOnce uninterruptible;
    // SDL 2.26 crashes in SDL_Init where the compositor has no seat, and
    // waits for good where it does not answer: the compositor is looked at
    // first.
    if (driver == "wayland" && !waylandCompositorUsable(waylandProbeTimeout, options_.environment.waylandSocket, whyNot)) return false;
    // An X server that does not answer is passed over as one that is not
    // there; a window given to draw into is looked for on it before SDL
    // is handed it.
    const std::string& chosen = options_.environment.videoDriver;
    X11Look look;  // its connection open until SDL's is
    if (driver == "x11" || (driver.empty() && chosen == "x11")) {
      look = lookAtX11Server(x11ProbeTimeout, options_.foreignWindow);
      if (!look.answered) {
        whyNot = look.whyNot;
        return false;
      }
      foreignWindowFound_ = look.windowExists;
    }
    if (!driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    const NoBusLaunch noBusLaunch(options_.environment);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    whyNot = sdlReason();
    return false;
  }

  bool createWindow(std::string& whyNot) {
    if (options_.foreignWindow != 0) {
      if (!foreignWindowFound_) {
        whyNot = "the X window " + hexadecimal(options_.foreignWindow) + " to draw into does not exist";
        return false;
      }
      window_ = adoptForeignWindow(options_.foreignWindow, whyNot);
      if (window_ == nullptr) return false;
      failures_->watch(window_);  // a lost connection is a clean end from here on
      // The owner may destroy the window at any moment; nothing holds the
      // server meanwhile. There still, it was there when SDL read its
      // attributes; gone, it ends the run as a destruction later does. The
      // requests that fail from then on are X errors, taken for that end.
      const bool made = foreignWindowExists(window_) && createRenderer(whyNot);
      if (!made && !foreignWindowExists(window_)) {
        whyNot.clear();
        gone_ = endRequested_ = true;
        return true;
      }
      if (!made) return false;
      clearToBlack();
      return true;
    }
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) scale = firstWindowScale(usable.w, usable.h);
    window_ = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Screen::width * scale,
                               Screen::aspectHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) {
      whyNot = "cannot open the window: " + sdlReason();
      return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 120);
    setIcon();
    if (!createRenderer(whyNot)) return false;
    // Shown only now: making an OpenGL renderer can replace the window, which
    // would otherwise flash on the desktop. The first frame follows at once
    // (the demo's set-up is a few microseconds): drawing black before it
    // would hold it up by a whole present.
    SDL_ShowWindow(window_);
    return true;
  }

  bool createRenderer(std::string& whyNot) {
    // OpenGL rasterised on the processor (no GPU driver, or a virtual X
    // server) costs several times the processor time of painting the
    // window's own pixels, and has no vsync to offer either. Where the
    // signs say GL would be such a rasteriser, the frames are painted
    // straight into the window's surface; where they are wrong, the
    // accelerated renderer's own name says so. A renderer the user chose
    // stays.
    const bool chosen = options_.environment.renderDriverChosen;
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;  // SDL puts a surface into it without GL
    const bool wayland = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
    const bool softwareGl = !chosen && (x11 || wayland) && glIsSoftware(glSignsOf(window_, options_.environment));
    if (softwareGl && x11 && options_.foreignWindow == 0) paintSurface();
    // SDL draws a Wayland window only with OpenGL: without a GPU the
    // picture goes to the compositor in shared memory.
    if (softwareGl && wayland && options_.foreignWindow == 0) {
      std::string why;
      shm_ = WaylandShmOutput::create(window_, why);
      if (shm_) soft_.emplace(*shm_, options_.scaling);
      else debugLine(options_.environment, "no shared-memory window: " + why);
    }
    if (soft_) {
      debugLine(options_.environment, shm_ ? "painting into shared memory" : "painting into the window's surface");
    } else {
      if (softwareGl && x11) renderer_ = createSoftwareRenderer();
      if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ != nullptr && !chosen && x11 && drawsWithSoftwareGl(renderer_)) {
          SDL_DestroyRenderer(renderer_);
          renderer_ = nullptr;
          if (options_.foreignWindow == 0) paintSurface();
          if (!soft_) renderer_ = createSoftwareRenderer();
        }
      }
      if (!soft_ && renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
      if (!soft_ && renderer_ == nullptr) {
        whyNot = "cannot draw in the window: " + sdlReason();
        return false;
      }
    }
    failures_->watch(window_);
    if (renderer_ != nullptr) {
      SDL_RenderSetVSync(renderer_, 1);  // where the renderer has it; no tearing
      if (SDL_RendererInfo info{}; SDL_GetRendererInfo(renderer_, &info) == 0) {
        debugLine(options_.environment, std::string("drawing with SDL's ") + info.name + " renderer");
      }
      painter_.emplace(renderer_, options_.scaling);
    }
    readRefreshInterval();
    SDL_StopTextInput();  // keys come as key events; no input method
    return true;
  }

  // The frames painted into the window's own surface, where it has one of
  // 32-bit pixels.
  void paintSurface() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's own frame, not a GL texture
    std::string why;
    surface_ = WindowSurfaceSink::create(window_, why);
    if (surface_) soft_.emplace(*surface_, options_.scaling);
    else debugLine(options_.environment, "no painting into the window's surface: " + why);
  }

  bool holdsFrame() const { return soft_ ? soft_->holdsFrame() : painter_ && painter_->holdsFrame(); }

  // The icon window managers show in the title bar and the task list
  // (_NET_WM_ICON on X11).
  void setIcon() {
    const int size = options_.iconSize;
    if (size <= 0 || options_.icon.size() != static_cast<std::size_t>(size) * size * 4) return;
    // SDL copies the pixels; the surface only lends them.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(options_.icon.data()), size,
                                                           size, 32, size * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;  // a window without an icon of its own
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }

  SDL_Renderer* createSoftwareRenderer() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's own frame, not a GL texture
    return SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }

  void clearToBlack() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }

  void readRefreshInterval() {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    const int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : 60;
    refreshInterval_ = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / hz));
  }

  void toggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  }

  void close() {
    // A window system that stopped answering holds the program at this
    // round trip (until an end signal has the connection dropped), not in
    // the teardown below.
    const bool answers = !watch_ || watch_->answers();
    if (const auto why = watch_ ? watch_->failure() : std::nullopt) fail(*why);
    painter_.reset();
    soft_.reset();
    surface_.reset();
    shm_.reset();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    // With the connection lost or dropped, SDL would wait for ever for the
    // server to report the window unmapped: the window and SDL's video
    // state are left to go with the process.
    const bool connectionLost = !answers || (failures_ && failures_->connectionFailure());
    if (window_ != nullptr && !connectionLost) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    if (videoStarted_ && !connectionLost) SDL_Quit();
    videoStarted_ = false;
    watch_.reset();
    failures_.reset();
  }

  // The window system failed: the run ends at this frame boundary, with the
  // first reason.
  void fail(const std::string& why) {
    endRequested_ = true;
    if (failure_.empty()) failure_ = why;
  }

  WindowOptions options_;
  bool videoStarted_ = false;
  bool foreignWindowFound_ = false;  // options_.foreignWindow, when the X server was looked at
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::optional<FramePainter> painter_;  // while renderer_ is
  // Without a GPU, the frames are painted into the window's own pixels
  // instead: those of SDL's window surface or of shared memory.
  std::unique_ptr<WindowSurfaceSink> surface_;
  std::unique_ptr<WaylandShmOutput> shm_;
  std::optional<WindowPainter> soft_;  // painting into one of them
  bool endRequested_ = false;
  bool gone_ = false;  // a foreign window destroyed by its owner
  std::optional<X11Failures> failures_;  // while the video subsystem runs
  std::optional<ConnectionWatch> watch_;  // while the window is open
  std::string failure_;
  SteadyClock::duration refreshInterval_ = std::chrono::milliseconds(16);
  SteadyClock::time_point lastPresent_{};
};

}  // namespace

std::unique_ptr<Display> makeWindowDisplay(const WindowOptions& options) {
  return std::make_unique<SdlWindowDisplay>(options);
}

}  // namespace firedemo::window
