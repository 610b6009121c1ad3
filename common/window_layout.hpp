#pragma once
// Where the 320 x 200 screen goes in a window: a 4:3 picture (each pixel 1.2
// times as tall as wide, as a VGA monitor showed the mode), centred on black,
// scaled in two steps so that it stays crisp.

namespace firedemo::window {

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// How the screen is enlarged: smooth (by whole factors without smoothing,
// then smoothly to the largest 4:3 rectangle that fits) or whole (to the
// largest whole multiple s of 320 x 240 that fits, without smoothing: each
// screen pixel s output pixels wide and floor(6 s / 5) or one more tall).
enum class Scaling { smooth, whole };

struct WindowLayout {
  PictureRect picture;  // in output pixels; empty when the output is
  // The whole factors of the nearest-neighbour step: the screen becomes
  // (320 prescaleX) x (200 prescaleY), then is scaled smoothly to the picture.
  int prescaleX = 1, prescaleY = 1;
  friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

// The largest 4:3 rectangle that fits the output, centred.
PictureRect pictureRect(int outputWidth, int outputHeight);

// The largest whole multiple of 320 x 240 that fits the output, centred;
// empty when not even 320 x 240 fits.
PictureRect wholePictureRect(int outputWidth, int outputHeight);

// The largest side of the intermediate texture, whatever the renderer
// would take: at most 4096 x 4000 pixels (62.5 MiB), so a huge window costs
// no more; past it the smooth step enlarges what is left.
inline constexpr int maxIntermediateSize = 4096;

// The picture and the smallest whole factors that reach or pass its size, so
// that the smooth step never enlarges: pixel edges blend over at most one
// output pixel and every pixel keeps its size. The intermediate size stays
// within maxIntermediateSize and `maxTextureSize` (the renderer's; 0: none
// known).
WindowLayout pictureLayout(int outputWidth, int outputHeight, int maxTextureSize);

// The first window size as a multiple of 320 x 240: the largest that fits
// within nine tenths of the usable desktop, at least 1.
int firstWindowScale(int usableWidth, int usableHeight);

}  // namespace firedemo::window
