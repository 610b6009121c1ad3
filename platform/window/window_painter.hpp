#pragma once
// The window drawn without a GPU: each frame painted by PictureScaler
// straight into the pixels the window system shows (SDL's window surface on
// X11, a shared-memory buffer on Wayland), with no renderer, no texture and
// no copy between.

#include <SDL.h>

#include <memory>
#include <string>
#include <utility>

#include "common/window_layout.hpp"
#include "platform/window/argb_frame.hpp"
#include "platform/window/picture_scaler.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::window {

// The pixels a window shows, handed out a frame at a time.
class PixelSink {
 public:
  virtual ~PixelSink() = default;
  // The pixels to paint this frame, null when none can be painted now;
  // `fresh` when they do not hold the last painting (new, or resized).
  virtual PixelTarget begin(bool& fresh) = 0;
  // Shows what was painted since begin; `changed` is what differs from the
  // last frame shown.
  virtual void finish(const PictureRect& changed) = 0;
  // Shows the last painting again as it stands, after the window was
  // exposed; false when it cannot be (it must be painted again).
  virtual bool reshow() = 0;
};

// The window's own surface, which SDL puts into the X window (through
// shared memory where the server has it).
class WindowSurfaceSink final : public PixelSink {
 public:
  // Null, with the reason, when the window has no surface of 32-bit xRGB
  // pixels; `refused` too (with the size) when that is for want of memory.
  static std::unique_ptr<WindowSurfaceSink> create(SDL_Window* window, std::string& whyNot, std::string& refused);

  PixelTarget begin(bool& fresh) override;
  void finish(const PictureRect& changed) override;
  bool reshow() override;

  // The window changed size: the next surface is a new one, whatever its
  // address.
  void invalidate() { surface_ = nullptr; }
  // Why the surface was refused since the last call (once for each time it
  // is, at a size it cannot be had); empty otherwise.
  std::string takeRefusal() { return std::exchange(refusal_, std::string()); }

 private:
  explicit WindowSurfaceSink(SDL_Window* window) : window_(window) {}

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the one last painted
  void* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
  bool refused_ = false;  // the last frame had no surface
  std::string refusal_;
};

// Frames into a sink: the screen as it came, kept to paint again at a new
// size.
class WindowPainter {
 public:
  WindowPainter(PixelSink& sink, Scaling scaling) : sink_(sink), scaler_(scaling) {}

  // The frame painted and shown; kept even when the sink has no pixels for
  // it now.
  void show(const Screen::Pixels& pixels, const Palette& palette);
  // The last frame shown again, after an expose or a resize. Nothing
  // before the first frame.
  void showAgain();
  bool holdsFrame() const { return held_; }
  // Why no frame can be painted: memory refused for the scaler's rows at
  // the window's first size; empty otherwise.
  const std::string& failure() const { return failure_; }

 private:
  void paint(bool fresh);

  PixelSink& sink_;
  PictureScaler scaler_;
  ArgbPalette lookup_;
  Screen::Pixels pixels_{};
  Palette palette_{};
  bool held_ = false;
  bool painted_ = false;  // a frame reached the sink
  std::string failure_;
};

}  // namespace firedemo::window
