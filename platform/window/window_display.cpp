// The desktop window display on SDL2: the screen in a resizable window,
// key presses as PC keystrokes, the close button as the end of the program.
// Here the window is made, the frames paced and the events read; the window
// system is started by startWindowSystem, the frames reach the window through
// WindowOutput and keys are turned into keystrokes by windowKeystroke.

#include "platform/window/window_display.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "common/window_layout.hpp"
#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"
#include "platform/window/connection_watch.hpp"
#include "platform/window/foreign_window.hpp"
#include "platform/window/video_start.hpp"
#include "platform/window/window_keys.hpp"
#include "platform/window/window_log.hpp"
#include "platform/window/window_output.hpp"
#include "platform/window/x11_failures.hpp"

namespace firedemo::window {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char windowTitle[] = "fire demo";

std::string hexadecimal(unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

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
    if (!output_ || gone_ || !failure_.empty()) return;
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
    if (!output_->wantsFrame()) {
      posix::sleepUntil(lastPresent_ + refreshInterval_);
      lastPresent_ = SteadyClock::now();
      return;
    }
    // A frame that comes within a refresh of the last one shown could not
    // reach the monitor; skipping it keeps the vsync wait out of the pace.
    if (output_->holdsFrame() && now - lastPresent_ < refreshInterval_ * 9 / 10) return;
    if (!output_->show(screen)) return;
    if (const std::string why = output_->failure(); !why.empty()) fail(why);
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
              if (output_) output_->resized();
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
          if (output_) output_->texturesLost();
          break;
        default: break;
      }
    }
    if (const auto why = watch_ ? watch_->failure() : std::nullopt) fail(*why);
    if (const auto why = failures_->connectionFailure()) fail(*why);
    // The last frame again after a resize or an expose, so the window is not
    // left blank until the next frame when the pace is slow.
    if (redraw && output_ && !gone_ && failure_.empty() &&
        (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0) {
      output_->showAgain();
    }
  }

  bool endRequested() override { return endRequested_; }
  std::string failure() const override { return failure_; }

  void restore() override { close(); }

 private:
  bool startVideo(std::string& whyNot) {
    failures_.emplace();  // before SDL starts its X11 driver
    videoStarted_ = startWindowSystem(options_, foreignWindowFound_, whyNot);
    return videoStarted_;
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
      const bool made = foreignWindowExists(window_) && createOutput(whyNot);
      if (!made && !foreignWindowExists(window_)) {
        whyNot.clear();
        gone_ = endRequested_ = true;
        return true;
      }
      return made;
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
    if (!createOutput(whyNot)) return false;
    // Shown only now: making an OpenGL renderer can replace the window, which
    // would otherwise flash on the desktop. The first frame follows at once
    // (the demo's set-up is a few microseconds): drawing black before it
    // would hold it up by a whole present.
    SDL_ShowWindow(window_);
    return true;
  }

  bool createOutput(std::string& whyNot) {
    output_ = WindowOutput::create(window_, options_.foreignWindow != 0, options_.scaling, options_.environment, whyNot);
    if (!output_) return false;
    failures_->watch(window_);
    readRefreshInterval();
    SDL_StopTextInput();  // keys come as key events; no input method
    return true;
  }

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
    output_.reset();
    // With the connection lost or dropped, SDL would wait for ever for the
    // server to report the window unmapped: the window and SDL's video
    // state are left to go with the process.
    const bool connectionLost = !answers || (failures_ && failures_->connectionFailure());
    if (window_ != nullptr && !connectionLost) SDL_DestroyWindow(window_);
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
  std::unique_ptr<WindowOutput> output_;  // while window_ is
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
