#include "platform/window/window_painter.hpp"

namespace firedemo::window {

std::unique_ptr<WindowSurfaceSink> WindowSurfaceSink::create(SDL_Window* window, std::string& whyNot) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) {
    whyNot = std::string("no window surface: ") + SDL_GetError();
    return nullptr;
  }
  const Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
    whyNot = std::string("the window surface is ") + SDL_GetPixelFormatName(format);
    return nullptr;
  }
  return std::unique_ptr<WindowSurfaceSink>(new WindowSurfaceSink(window));
}

PixelTarget WindowSurfaceSink::begin(bool& fresh) {
  SDL_Surface* s = SDL_GetWindowSurface(window_);  // made again by SDL after a resize
  if (s == nullptr || s->pixels == nullptr) return {};
  fresh = s != surface_ || s->pixels != pixels_ || s->w != width_ || s->h != height_;
  surface_ = s;
  pixels_ = s->pixels;
  width_ = s->w;
  height_ = s->h;
  return {static_cast<std::uint32_t*>(s->pixels), static_cast<std::size_t>(s->pitch), s->w, s->h};
}

void WindowSurfaceSink::finish(const PictureRect& changed) {
  const SDL_Rect rect{changed.x, changed.y, changed.width, changed.height};
  if (rect.w > 0 && rect.h > 0) SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
}

bool WindowSurfaceSink::reshow() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (s == nullptr || s != surface_ || s->pixels != pixels_ || s->w != width_ || s->h != height_) return false;
  SDL_UpdateWindowSurface(window_);
  return true;
}

void WindowPainter::show(const Screen::Pixels& pixels, const Palette& palette) {
  pixels_ = pixels;
  palette_ = palette;
  held_ = true;
  paint(false);
}

void WindowPainter::showAgain() {
  if (held_ && !sink_.reshow()) paint(true);
}

void WindowPainter::paint(bool fresh) {
  bool newPixels = false;
  const PixelTarget target = sink_.begin(newPixels);
  if (target.pixels == nullptr) return;
  sink_.finish(scaler_.paint(pixels_, lookup_.of(palette_), target, fresh || newPixels));
}

}  // namespace firedemo::window
