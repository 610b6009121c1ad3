#pragma once
// A Wayland window of SDL's drawn without OpenGL: SDL's software renderer
// draws into a window-sized picture, which is copied into one of two
// shared-memory buffers and committed to the window's surface. Without a
// GPU this costs a fraction of the processor time of OpenGL rasterised on
// the processor, the only way SDL 2 itself draws a Wayland window.

#include <SDL.h>

#include <chrono>
#include <memory>
#include <utility>
#include <string>

namespace firedemo::window {

class WaylandShmOutput {
 public:
  // For a Wayland window made without SDL_WINDOW_OPENGL; null, with the
  // reason, where the compositor offers no shared memory in ARGB8888.
  static std::unique_ptr<WaylandShmOutput> create(SDL_Window* window, std::string& whyNot);
  ~WaylandShmOutput();
  WaylandShmOutput(const WaylandShmOutput&) = delete;
  WaylandShmOutput& operator=(const WaylandShmOutput&) = delete;

  // The software renderer that draws the picture (null when it could not
  // be made); another one after remake().
  SDL_Renderer* renderer() const { return renderer_; }

  // Whether the window's size in pixels is no longer the picture's.
  bool sizeChanged() const;
  // The picture, its buffers and its renderer at the window's size; the
  // old renderer and its textures are gone.
  void remake();

  // The picture into a buffer the compositor has let go of, committed; a
  // frame is dropped while it holds both.
  void present();

  // Whether the compositor has asked for a frame since the last commit (it
  // does not while the window is hidden or minimised), or a second has gone
  // by without.
  bool wantsFrame();

 private:
  struct Wayland;
  explicit WaylandShmOutput(SDL_Window* window);
  bool makeBuffers(std::string& whyNot);

  SDL_Window* window_;
  std::unique_ptr<Wayland> wl_;
  SDL_Surface* picture_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  int width_ = 0, height_ = 0;
  std::chrono::steady_clock::time_point committed_{};
};

}  // namespace firedemo::window
