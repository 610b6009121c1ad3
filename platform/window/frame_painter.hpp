#pragma once
// The screen on an SDL renderer (a GPU's): converted through its palette
// into a 320 x 200 texture, then drawn as a 4:3 picture centred on black,
// scaled up by whole factors without smoothing and then smoothly to its
// final size, or with Scaling::whole to the largest whole multiple of
// 320 x 240 without smoothing.

#include <SDL.h>

#include "common/window_layout.hpp"
#include "platform/window/argb_frame.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::window {

class FramePainter {
 public:
  explicit FramePainter(SDL_Renderer* renderer, Scaling scaling = Scaling::smooth);
  ~FramePainter() { discardTextures(); }
  FramePainter(const FramePainter&) = delete;
  FramePainter& operator=(const FramePainter&) = delete;

  // The screen's pixels into the frame texture; false when the texture
  // cannot be made or locked (the previous frame stays).
  bool upload(const Screen& screen) { return upload(screen.pixels(), screen.palette()); }
  bool upload(const Screen::Pixels& pixels, const Palette& palette);

  // The last uploaded frame into the renderer's output, then presented.
  // Nothing before the first upload.
  void draw();

  bool holdsFrame() const { return frameHeld_; }

  // Forgets the textures (they are lost when the device resets); made
  // again at the next upload.
  void discardTextures();

 private:
  bool ensureScaled(int fx, int fy);

  SDL_Renderer* renderer_;
  Scaling scaling_;
  bool targetsSupported_ = false;
  int maxTextureSize_ = 0;  // 0: no limit known
  SDL_Texture* frame_ = nullptr;   // the screen, 320 x 200 ARGB
  SDL_Texture* scaled_ = nullptr;  // the screen at whole factors
  int scaledX_ = 0, scaledY_ = 0;
  bool frameHeld_ = false;  // frame_ holds a frame
  ArgbPalette palette_;
};

}  // namespace firedemo::window
