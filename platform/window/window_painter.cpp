#include "platform/window/window_painter.hpp"

#include <cstring>
#include <new>

namespace firedemo::window {
namespace {

std::string mebibytes(std::size_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

// Why the window has no surface when SDL could not have the memory for its
// pixels; empty for any other reason.
std::string surfaceRefused(SDL_Window* window) {
  if (std::strcmp(SDL_GetError(), "Out of memory") != 0) return {};
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  return "no memory for the window's surface: " + std::to_string(w) + " x " + std::to_string(h) + " pixels, " +
         mebibytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
}

}  // namespace

std::unique_ptr<WindowSurfaceSink> WindowSurfaceSink::create(SDL_Window* window, std::string& whyNot,
                                                             std::string& refused) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) {
    refused = surfaceRefused(window);
    whyNot = refused.empty() ? std::string("no window surface: ") + SDL_GetError() : refused;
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
  if (s == nullptr && !refused_) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    refusal_ = "no window surface at " + std::to_string(w) + " x " + std::to_string(h) + ": " + SDL_GetError();
  }
  refused_ = s == nullptr;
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
  try {
    sink_.finish(scaler_.paint(pixels_, lookup_.of(palette_), target, fresh || newPixels));
    painted_ = true;
  } catch (const std::bad_alloc&) {
    // The scaler's rows, a screen's height of the picture's width, refused:
    // at the window's first size, the end; after a resize, the frame is
    // skipped and tried again at the next, as a surface refused is.
    if (!painted_) failure_ = "no memory for the window's picture rows: " + std::to_string(Screen::height) + " x " +
               std::to_string(target.width) + " pixels, " +
               mebibytes(static_cast<std::size_t>(Screen::height) * static_cast<std::size_t>(target.width) * 4);
  }
}

}  // namespace firedemo::window
