#pragma once
// A Wayland window of SDL's drawn without OpenGL: each frame is painted
// straight into one of two shared-memory buffers and committed to the
// window's surface. Without a GPU this costs a fraction of the processor
// time of OpenGL rasterised on the processor, the only way SDL 2 itself
// draws a Wayland window.

#include <SDL.h>

#include <chrono>
#include <memory>
#include <utility>
#include <string>

#include "platform/window/window_painter.hpp"

namespace firedemo::window {

class WaylandShmOutput final : public PixelSink {
 public:
  // For a Wayland window made without SDL_WINDOW_OPENGL; null, with the
  // reason, where the compositor offers no shared memory in ARGB8888.
  static std::unique_ptr<WaylandShmOutput> create(SDL_Window* window, std::string& whyNot);
  ~WaylandShmOutput() override;
  WaylandShmOutput(const WaylandShmOutput&) = delete;
  WaylandShmOutput& operator=(const WaylandShmOutput&) = delete;

  // A buffer the compositor has let go of, at the window's size (both are
  // made again when it changed); none while it holds both, and the frame
  // is dropped.
  PixelTarget begin(bool& fresh) override;
  // The buffer committed to the window's surface.
  void finish(const PictureRect& changed) override;
  bool reshow() override { return false; }

  // Whether the compositor has asked for a frame since the last commit (it
  // does not while the window is hidden or minimised), or a second has gone
  // by without.
  bool wantsFrame();

  // Why no frame can be shown: memory refused for the buffers at the
  // window's size (the run ends then, rather than leave the window blank);
  // empty otherwise.
  const std::string& failure() const { return failure_; }

 private:
  struct Wayland;
  explicit WaylandShmOutput(SDL_Window* window);
  bool makeBuffers(std::string& whyNot);

  SDL_Window* window_;
  std::unique_ptr<Wayland> wl_;
  int width_ = 0, height_ = 0;
  std::size_t painting_ = 0;  // the buffer handed out by begin
  std::chrono::steady_clock::time_point committed_{};
  std::string failure_;
};

}  // namespace firedemo::window
