#pragma once
// How the frames reach a window, chosen once it is made: painted on the
// processor straight into the pixels the window system shows (SDL's window
// surface on X11, shared memory on Wayland) where OpenGL could only be a
// processor rasteriser, else drawn by an SDL renderer (a GPU's, with vsync).

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "common/environment.hpp"
#include "common/window_layout.hpp"
#include "platform/window/frame_painter.hpp"
#include "platform/window/wayland_shm.hpp"
#include "platform/window/window_painter.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::window {

class WindowOutput {
 public:
  // The output for `window`: `foreignWindow` when it is another program's
  // X window (cleared to black at once, and no shared memory). Null,
  // with the reason, when nothing can draw in it.
  static std::unique_ptr<WindowOutput> create(SDL_Window* window, bool foreignWindow, Scaling scaling,
                                              const Environment& environment, std::string& whyNot);
  ~WindowOutput();
  WindowOutput(const WindowOutput&) = delete;
  WindowOutput& operator=(const WindowOutput&) = delete;

  // The frame drawn and presented; false when the renderer's texture could
  // not take it (the last frame stays).
  bool show(const Screen& screen);
  // The last frame again, after an expose or a resize; nothing before the
  // first.
  void showAgain();
  bool holdsFrame() const { return soft_ ? soft_->holdsFrame() : painter_ && painter_->holdsFrame(); }

  // Whether the compositor of a shared-memory window asks for a frame (it
  // does not while it hides the window); always, elsewhere.
  bool wantsFrame() { return !shm_ || shm_->wantsFrame(); }
  // Why the window painted without a GPU can show no more frames (memory
  // refused for its pixels); "" while it can.
  std::string failure() const;

  // The window changed size.
  void resized() {
    if (surface_) surface_->invalidate();
  }
  // The renderer's textures are lost (its device reset); made again at the
  // next frame.
  void texturesLost() {
    if (painter_) painter_->discardTextures();
  }

 private:
  WindowOutput(SDL_Window* window, Scaling scaling, const Environment& environment)
      : window_(window), scaling_(scaling), environment_(environment) {}
  bool choose(bool foreignWindow, std::string& whyNot);
  void paintSurface(std::string& refused);
  void clearToBlack();
  SDL_Renderer* createSoftwareRenderer();

  SDL_Window* window_;
  Scaling scaling_;
  Environment environment_;
  SDL_Renderer* renderer_ = nullptr;
  std::optional<FramePainter> painter_;  // while renderer_ is
  // Without a GPU, the frames are painted into the window's own pixels
  // instead: those of SDL's window surface or of shared memory.
  std::unique_ptr<WindowSurfaceSink> surface_;
  std::unique_ptr<WaylandShmOutput> shm_;
  std::optional<WindowPainter> soft_;  // painting into one of them
};

}  // namespace firedemo::window
