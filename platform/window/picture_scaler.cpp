#include "platform/window/picture_scaler.hpp"

#include <algorithm>
#include <cstring>

namespace firedemo::window {
namespace {

// (1 - w / 256) a + (w / 256) b for each byte, rounded; a loop of these over
// a row is what the compiler turns into vector code.
inline std::uint8_t mix(std::uint8_t a, std::uint8_t b, unsigned weight) {
  return static_cast<std::uint8_t>((a * (256u - weight) + b * weight + 128u) >> 8);
}

void blendBytes(std::uint8_t* __restrict out, const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                unsigned weight, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = mix(a[i], b[i], weight);
}

std::uint32_t blendPixel(std::uint32_t a, std::uint32_t b, unsigned weight) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= std::uint32_t{mix(static_cast<std::uint8_t>(a >> shift), static_cast<std::uint8_t>(b >> shift), weight)}
           << shift;
  }
  return out;
}

std::uint32_t* rowOf(const PixelTarget& t, int y) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(t.pixels) +
                                          static_cast<std::size_t>(y) * t.pitchBytes);
}

void fillBlack(const PixelTarget& t, int x, int y, int width, int height) {
  for (int row = y; row < y + height; ++row) std::fill_n(rowOf(t, row) + x, width, 0xFF000000u);
}

}  // namespace

PictureRect PictureScaler::pictureIn(int width, int height) const {
  if (scaling_ == Scaling::whole) {
    const PictureRect whole = wholePictureRect(width, height);
    if (whole.width > 0) return whole;  // smaller than 320 x 240: smoothly, as it cannot be whole
  }
  return pictureRect(width, height);
}

// Output pixel i of `picture` shows the point (i + 0.5) / picture of the
// screen's width; in the screen enlarged `factor` times (at least the
// picture's size, so the smooth step only shrinks) that falls between two
// enlarged pixels' centres, which are blended by its distance from them; both
// are one screen pixel but where a screen pixel's span ends. Past the first
// and the last centre the edge pixel stands alone. The point is found as SDL's
// software scaler finds it (16.16 fixed point, the step rounded down, a
// weight in 1/128ths), so the picture is the one its two steps drew.
std::vector<PictureScaler::Run> PictureScaler::runsFor(int source, int picture, int factor) {
  const std::int64_t enlarged = std::int64_t{source} * factor;
  const std::int64_t step = (enlarged << 16) / picture;
  std::int64_t point = (step + 1) / 2 - 0x8000;  // the first output pixel's centre, from the first enlarged one's
  std::vector<Run> runs;
  for (int i = 0; i < picture; ++i, point += step) {
    std::int64_t at = 0, weight = 0;
    if (point >= 0) {
      at = point >> 16;
      weight = ((point >> 9) & 0x7F) * 2;
    }
    if (at >= enlarged - 1) at = enlarged - 1, weight = 0;
    const auto index = static_cast<std::uint16_t>(at / factor);
    if ((at + 1) / factor == index) weight = 0;
    const auto w = static_cast<std::uint16_t>(weight);
    if (!runs.empty() && runs.back().index == index && runs.back().weight == w) ++runs.back().count;
    else runs.push_back({index, w, 1});
  }
  return runs;
}

// Output pixel i shows the screen pixel under its middle.
std::vector<PictureScaler::Run> PictureScaler::nearestRuns(int source, int picture) {
  std::vector<Run> runs;
  for (int i = 0; i < picture; ++i) {
    const auto index = static_cast<std::uint16_t>((2 * std::int64_t{i} + 1) * source / (2 * std::int64_t{picture}));
    if (!runs.empty() && runs.back().index == index) ++runs.back().count;
    else runs.push_back({index, 0, 1});
  }
  return runs;
}

void PictureScaler::layOut(int width, int height) {
  width_ = height_ = 0;  // until the rows below are had: laid out again at the next frame
  picture_ = pictureIn(width, height);
  const bool whole = scaling_ == Scaling::whole && wholePictureRect(width, height).width > 0;
  if (whole) {
    columns_ = nearestRuns(Screen::width, picture_.width);
    rows_ = nearestRuns(Screen::height, picture_.height);
  } else {
    // The smallest whole factors that reach the picture's size.
    const int fx = std::max(1, (picture_.width + Screen::width - 1) / Screen::width);
    const int fy = std::max(1, (picture_.height + Screen::height - 1) / Screen::height);
    columns_ = runsFor(Screen::width, picture_.width, fx);
    rows_ = runsFor(Screen::height, picture_.height, fy);
  }
  rowUsed_.assign(Screen::height, false);
  for (const Run& r : rows_) {
    rowUsed_[r.index] = true;
    if (r.weight != 0) rowUsed_[r.index + 1] = true;
  }
  wide_.assign(static_cast<std::size_t>(Screen::height) * static_cast<std::size_t>(picture_.width), 0);
  wide_.shrink_to_fit();  // a smaller window gives the memory back
  width_ = width;
  height_ = height;
}

PictureRect PictureScaler::paint(const Screen::Pixels& pixels, const ArgbLookup& lookup, const PixelTarget& target,
                                 bool fresh) {
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) return {};
  if (target.width != width_ || target.height != height_) {
    layOut(target.width, target.height);
    fresh = true;
  }
  const PictureRect p = picture_;
  if (p.width <= 0 || p.height <= 0) return {};
  if (fresh) {
    fillBlack(target, 0, 0, target.width, p.y);
    fillBlack(target, 0, p.y + p.height, target.width, target.height - p.y - p.height);
    fillBlack(target, 0, p.y, p.x, p.height);
    fillBlack(target, p.x + p.width, p.y, target.width - p.x - p.width, p.height);
  }

  // Each screen row that is shown, widened to the picture's width.
  const auto width = static_cast<std::size_t>(p.width);
  for (int y = 0; y < Screen::height; ++y) {
    if (!rowUsed_[y]) continue;
    const ColourIndex* from = pixels.data() + static_cast<std::size_t>(y) * Screen::width;
    std::uint32_t* out = wide_.data() + static_cast<std::size_t>(y) * width;
    for (const Run& c : columns_) {
      const std::uint32_t colour =
          c.weight == 0 ? lookup[from[c.index]] : blendPixel(lookup[from[c.index]], lookup[from[c.index + 1]], c.weight);
      out = std::fill_n(out, c.count, colour);
    }
  }

  // The output rows: a widened row as it is, or two of them blended.
  int y = p.y;
  for (const Run& r : rows_) {
    const std::uint32_t* a = wide_.data() + static_cast<std::size_t>(r.index) * width;
    const std::uint32_t* from = a;  // what the rows of this run copy
    if (r.weight != 0) {
      std::uint32_t* first = rowOf(target, y++) + p.x;
      blendBytes(reinterpret_cast<std::uint8_t*>(first), reinterpret_cast<const std::uint8_t*>(a),
                 reinterpret_cast<const std::uint8_t*>(a + width), r.weight, width * 4);
      from = first;
    }
    for (std::uint32_t n = r.weight != 0 ? 1 : 0; n < r.count; ++n) std::memcpy(rowOf(target, y++) + p.x, from, width * 4);
  }
  return fresh ? PictureRect{0, 0, target.width, target.height} : p;
}

}  // namespace firedemo::window
