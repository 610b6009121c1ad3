#pragma once
// Scales the 320 x 200 screen to the terminal's picture size: pixels are
// repeated along an axis the picture is at least as large as the screen in,
// and averaged over the area they cover, in linear light, along an axis it
// is smaller in, so thin letters and single flame pixels keep their share of
// colour instead of vanishing or flickering as a point sample would.

#include <array>
#include <cstdint>
#include <vector>

#include "services/screen/palette.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::terminal {

// How the pixels of one axis of the picture take the screen's pixels: each
// picture pixel t is the sum over taps[begin[t]] to taps[begin[t + 1]] - 1 of
// weight times the screen pixel `source`; the weights of a pixel sum to 1.
struct AxisTap {
  int source;
  float weight;
};
struct AxisMap {
  std::vector<int> begin;  // target + 1 entries
  std::vector<AxisTap> taps;
  bool repeats = false;    // one tap of weight 1 per pixel
};

// Repetition when target >= source (the screen pixel under the centre of
// each picture pixel); otherwise each picture pixel covers source / target
// screen pixels and weighs each by the length it covers.
AxisMap mapAxis(int source, int target);

// An 8-bit sRGB component in linear light, 0 to 1, and back, to the nearest.
float linearFromComponent(std::uint8_t c);
std::uint8_t componentFromLinear(float v);

class PictureScaler {
 public:
  PictureScaler(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // The screen through its 8-bit colours as width x height colours,
  // row-major, valid until the next call. Only the rows whose screen rows
  // or colours changed since the last call are computed again.
  const std::vector<Rgb8>& scale(const Screen::Pixels& pixels, const std::array<Rgb8, 256>& colours);

  // Whether picture row y was computed again by the last scale().
  bool rowChanged(int y) const { return rowChanged_[static_cast<std::size_t>(y)] != 0; }

 private:
  void horizontalPass(const ColourIndex* row, float* out) const;

  int width_, height_;
  AxisMap columns_, rows_;
  std::vector<int> usedRows_;   // the screen rows the picture reads
  std::vector<float> rowPass_;  // 200 rows x width x 3, the horizontal pass
  std::vector<Rgb8> picture_;
  std::vector<std::uint8_t> rowChanged_;
  // What the last call saw, to find what changed.
  Screen::Pixels lastPixels_{};
  std::array<Rgb8, 256> lastColours_{};
  std::array<std::array<float, 3>, 256> linear_{};  // lastColours_ in linear light
  std::array<std::uint8_t, Screen::height> screenRowChanged_{};
  bool first_ = true;
};

}  // namespace firedemo::terminal
