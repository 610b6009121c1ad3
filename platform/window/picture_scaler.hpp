#pragma once
// The screen painted straight into a window's own 32-bit pixels in one pass,
// without a GPU: the 4:3 picture centred on black, each screen pixel
// enlarged by whole factors and the result scaled smoothly to the picture's
// size (pixel edges blend over at most one output pixel), or with
// Scaling::whole the largest whole multiple of 320 x 240 and no smoothing.
// Which screen pixels and weights make each output column and row is worked
// out once for a size, and each screen row is widened once a frame.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/window_layout.hpp"
#include "platform/window/argb_frame.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::window {

// Pixels in memory, 0xAARRGGBB (or xRGB) each, rows `pitchBytes` apart.
struct PixelTarget {
  std::uint32_t* pixels = nullptr;
  std::size_t pitchBytes = 0;
  int width = 0, height = 0;
};

class PictureScaler {
 public:
  explicit PictureScaler(Scaling scaling = Scaling::smooth) : scaling_(scaling) {}

  // Paints the screen into the target's picture rectangle, and the rest of
  // the target black when `fresh` (its pixels are not the last painting's)
  // or the size changed. Returns the rectangle painted: the picture, or the
  // whole target when the black was painted too.
  PictureRect paint(const Screen::Pixels& pixels, const ArgbLookup& lookup, const PixelTarget& target, bool fresh);

  // Where the picture goes in a target of this size.
  PictureRect pictureIn(int width, int height) const;

 private:
  // A stretch of output columns or rows made alike: `count` of them from
  // screen pixel `index` alone (weight 0), or each blended from `index` and
  // the next one, `weight` / 256 of the next.
  struct Run {
    std::uint16_t index, weight;
    std::uint32_t count;
  };

  void layOut(int width, int height);
  static std::vector<Run> runsFor(int source, int picture, int factor);
  static std::vector<Run> nearestRuns(int source, int picture);

  Scaling scaling_;
  int width_ = -1, height_ = -1;  // the target size the tables are for
  PictureRect picture_{};
  std::vector<Run> columns_, rows_;
  std::vector<bool> rowUsed_;       // screen rows some output row reads
  std::vector<std::uint32_t> wide_;  // each screen row widened to the picture's width
};

}  // namespace firedemo::window
