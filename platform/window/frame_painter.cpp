/*
 * Draws in two stages that may run at different times: upload converts the indexed screen into the
 * streaming texture frame_, and draw scales that texture onto the window, by way of scaled_ when
 * the picture is no whole multiple of the screen. Both textures are made at first need and belong
 * to the painter, while the renderer is borrowed and must outlive it.
 */
#include "platform/window/frame_painter.hpp"

#include <algorithm>

#include "common/window_layout.hpp"

namespace firedemo::window {
namespace {

SDL_Texture* makeTexture(SDL_Renderer* renderer, int access, int w, int h, SDL_ScaleMode scaleMode) {
  SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, w, h);
  if (t != nullptr) {
    SDL_SetTextureScaleMode(t, scaleMode);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  }
  return t;
}

}  // namespace

FramePainter::FramePainter(SDL_Renderer* renderer, Scaling scaling) : renderer_(renderer), scaling_(scaling) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    maxTextureSize_ = std::min(info.max_texture_width, info.max_texture_height);
  }
  targetsSupported_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
}

bool FramePainter::upload(const Screen::Pixels& screenPixels, const Palette& palette) {
  if (frame_ == nullptr) frame_ = makeTexture(renderer_, SDL_TEXTUREACCESS_STREAMING, Screen::width, Screen::height, SDL_ScaleModeNearest);
  if (frame_ == nullptr) return false;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) != 0) return false;
  convertToArgb(screenPixels, palette_.of(palette), pixels, static_cast<std::size_t>(pitch));
  SDL_UnlockTexture(frame_);
  frameHeld_ = true;
  return true;
}

// The intermediate texture of the nearest-neighbour step, at these factors;
// one that could not be made is not tried again at every frame.
bool FramePainter::ensureScaled(int fx, int fy) {
  // The factors are recorded even when the texture could not be made, so matching factors with a
  // null scaled_ mean a known failure; only other factors or discardTextures bring a new attempt.
  if (scaledX_ == fx && scaledY_ == fy) return scaled_ != nullptr;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = makeTexture(renderer_, SDL_TEXTUREACCESS_TARGET, Screen::width * fx, Screen::height * fy, SDL_ScaleModeLinear);
  scaledX_ = fx;
  scaledY_ = fy;
  return scaled_ != nullptr;
}

void FramePainter::draw() {
  if (!frameHeld_) return;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
  WindowLayout layout = pictureLayout(w, h, maxTextureSize_);
  SDL_Texture* source = frame_;
  const PictureRect whole = scaling_ == Scaling::whole ? wholePictureRect(w, h) : PictureRect{};
  if (whole.width > 0) layout.picture = whole;  // the frame's own nearest-neighbour scaling, alone
  // A picture of 1600 x 1200 is exactly 5 x 6 screens, so with factors 5 and 6 the
  // nearest-neighbour scaling of frame_ gives it directly and the intermediate texture is skipped.
  const bool wholeFactors = whole.width > 0 || (layout.picture.width == Screen::width * layout.prescaleX &&
                                                layout.picture.height == Screen::height * layout.prescaleY);
  if (!wholeFactors && targetsSupported_ && ensureScaled(layout.prescaleX, layout.prescaleY) &&
      SDL_SetRenderTarget(renderer_, scaled_) == 0) {
    SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
    // Back to the window first, or the clear and the final copy below would land in scaled_.
    SDL_SetRenderTarget(renderer_, nullptr);
    source = scaled_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect dest{layout.picture.x, layout.picture.y, layout.picture.width, layout.picture.height};
  SDL_RenderCopy(renderer_, source, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

void FramePainter::discardTextures() {
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (frame_ != nullptr) SDL_DestroyTexture(frame_);
  scaled_ = frame_ = nullptr;
  // Without the zeros, ensureScaled would take the old factors for a match and report the
  // discarded texture as one that failed.
  scaledX_ = scaledY_ = 0;
  frameHeld_ = false;
}

}  // namespace firedemo::window
