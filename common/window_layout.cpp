/*
 * Computes picture rectangles and scale factors in integer arithmetic and keeps no state.
 * pictureLayout takes its rectangle from pictureRect and then its factors from wholeFactor, while
 * wholePictureRect and firstWindowScale stand alone. At 1920 x 1080 the smooth picture is 1440 x
 * 1080 at (240, 0), the whole one 1280 x 960 at (320, 60).
 */
#include "common/window_layout.hpp"

#include <algorithm>

#include "services/screen/screen.hpp"

namespace firedemo::window {
namespace {

// The smallest factor f with f * size >= target, within [1, limit].
int wholeFactor(int target, int size, int limit) {
  const int f = (target + size - 1) / size;
  // The inner max keeps the upper bound at 1 or more, as std::clamp needs its bounds in order. An
  // empty picture gives f = 0 and so a factor of 1.
  return std::clamp(f, 1, std::max(1, limit));
}

}  // namespace

PictureRect pictureRect(int outputWidth, int outputHeight) {
  if (outputWidth <= 0 || outputHeight <= 0) return {};
  int width = outputWidth;
  int height = outputHeight;
  if (outputWidth * 3 <= outputHeight * 4) {
    height = (outputWidth * 3 + 2) / 4;  // nearest; never more than the output
  } else {
    width = (outputHeight * 4 + 1) / 3;
  }
  return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

PictureRect wholePictureRect(int outputWidth, int outputHeight) {
  const int scale = std::min(outputWidth / Screen::width, outputHeight / Screen::aspectHeight);
  if (scale < 1) return {};
  const int width = Screen::width * scale, height = Screen::aspectHeight * scale;
  return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

WindowLayout pictureLayout(int outputWidth, int outputHeight, int maxTextureSize) {
  WindowLayout layout;
  layout.picture = pictureRect(outputWidth, outputHeight);
  const int limit = maxTextureSize > 0 ? std::min(maxTextureSize, maxIntermediateSize) : maxIntermediateSize;
  // A 1440 x 1080 picture gives 5 and 6: an intermediate of 1600 x 1200.
  layout.prescaleX = wholeFactor(layout.picture.width, Screen::width, limit / Screen::width);
  layout.prescaleY = wholeFactor(layout.picture.height, Screen::height, limit / Screen::height);
  return layout;
}

int firstWindowScale(int usableWidth, int usableHeight) {
  const int across = usableWidth * 9 / (10 * Screen::width);
  const int down = usableHeight * 9 / (10 * Screen::aspectHeight);
  return std::max(1, std::min(across, down));
}

}  // namespace firedemo::window
