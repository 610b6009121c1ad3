/*
 * Turns a screen of palette indices into an RGB picture of a given size, repeating pixels along an
 * axis that grows and averaging them by covered area along one that shrinks. The constructor works
 * out once which screen pixels feed which picture pixels; scale then averages across the columns
 * into a buffer of linear light, and down the rows from that buffer. Buffers and the last input
 * are kept between calls, so rows whose pixels and colours are unchanged are not computed again.
 */
#include "platform/terminal/picture_scaler.hpp"

#include <algorithm>
#include <cmath>

namespace firedemo::terminal {
namespace {

double decodeSrgb(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }

struct LinearTables {
  std::array<float, 256> linear{};        // component -> linear light
  std::array<float, 255> boundary{};      // linear light halfway (in sRGB) between c and c + 1
  std::array<std::uint8_t, 4097> guess{}; // component for linear light i / 4096, within one step

  // Boundaries ascend, so c carries on from one entry to the next instead of starting over.
  LinearTables() {
    for (int c = 0; c < 256; ++c) linear[c] = static_cast<float>(decodeSrgb(c / 255.0));
    for (int c = 0; c < 255; ++c) boundary[c] = static_cast<float>(decodeSrgb((c + 0.5) / 255.0));
    int c = 0;
    for (int i = 0; i <= 4096; ++i) {
      const float v = static_cast<float>(i) / 4096.0f;
      while (c < 255 && v >= boundary[c]) ++c;
      guess[i] = static_cast<std::uint8_t>(c);
    }
  }
};

const LinearTables& tables() {
  static const LinearTables t;  // built once, never changed
  return t;
}

}  // namespace

float linearFromComponent(std::uint8_t c) { return tables().linear[c]; }

std::uint8_t componentFromLinear(float v) {
  const LinearTables& t = tables();
  // Written as a negation so that NaN also ends here, before the cast to an index. Weights that
  // add up to slightly over 1 are caught by the next test.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  // The guess belongs to the start of its 1/4096 step, and the loops correct it. For v = 0.0002
  // the guess is 0, but v is past boundary[0], about 0.00015, so the result is 1. Half light, 0.5,
  // gives 188, not 128.
  int c = t.guess[static_cast<int>(v * 4096.0f)];
  while (c < 255 && v >= t.boundary[c]) ++c;
  while (c > 0 && v < t.boundary[c - 1]) --c;
  return static_cast<std::uint8_t>(c);
}

// The taps of target pixel t run from begin[t] up to begin[t + 1], which is why begin gets one
// entry more than there are pixels.
AxisMap mapAxis(int source, int target) {
  AxisMap m;
  m.begin.reserve(static_cast<std::size_t>(target) + 1);
  m.repeats = target >= source;
  for (int t = 0; t < target; ++t) {
    m.begin.push_back(static_cast<int>(m.taps.size()));
    if (m.repeats) {
      // Samples at the pixel's centre: from 320 to 640, t = 1 gives 960 / 1280, source 0, and t =
      // 2 gives 1600 / 1280, source 1.
      m.taps.push_back({static_cast<int>((2LL * t + 1) * source / (2LL * target)), 1.0f});
      continue;
    }
    // In units of 1 / target screen pixels, picture pixel t covers
    // [t source, (t + 1) source) and screen pixel s covers [s target, (s + 1) target).
    const long long from = static_cast<long long>(t) * source, to = from + source;
    // The overlaps of one t add up to source, so its weights add up to 1 and brightness is kept.
    // From 3 to 2, t = 0 covers [0, 3) and takes 2/3 of pixel 0 and 1/3 of pixel 1.
    for (long long s = from / target; s * target < to; ++s) {
      const long long overlap = std::min(to, (s + 1) * target) - std::max(from, s * target);
      if (overlap > 0) m.taps.push_back({static_cast<int>(s), static_cast<float>(overlap) / static_cast<float>(source)});
    }
  }
  m.begin.push_back(static_cast<int>(m.taps.size()));
  return m;
}

PictureScaler::PictureScaler(int width, int height)
    : width_(width),
      height_(height),
      columns_(mapAxis(Screen::width, width)),
      rows_(mapAxis(Screen::height, height)),
      rowPass_(static_cast<std::size_t>(Screen::height) * static_cast<std::size_t>(width) * 3),
      picture_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
      rowChanged_(static_cast<std::size_t>(height), 1) {
  // Flags first, since several picture rows can read one screen row; usedRows_ then has no
  // duplicates and ascends.
  std::vector<bool> used(Screen::height, false);
  for (const AxisTap& tap : rows_.taps) used[tap.source] = true;
  for (int sy = 0; sy < Screen::height; ++sy) {
    if (used[sy]) usedRows_.push_back(sy);
  }
}

// Reads linear_, so scale must refresh that for new colours first. The output needs room for 3
// floats per picture column.
void PictureScaler::horizontalPass(const ColourIndex* row, float* o) const {
  for (int x = 0; x < width_; ++x) {
    float r = 0, g = 0, b = 0;
    for (int k = columns_.begin[x]; k < columns_.begin[x + 1]; ++k) {
      const AxisTap tap = columns_.taps[k];
      const auto& c = linear_[row[tap.source]];
      r += tap.weight * c[0];
      g += tap.weight * c[1];
      b += tap.weight * c[2];
    }
    o[3 * x] = r;
    o[3 * x + 1] = g;
    o[3 * x + 2] = b;
  }
}

const std::vector<Rgb8>& PictureScaler::scale(const Screen::Pixels& pixels, const std::array<Rgb8, 256>& colours) {
  // New colours can change a row whose indices are the same, so they force a full pass, as the
  // first call does.
  const bool allChanged = first_ || colours != lastColours_;
  first_ = false;
  if (allChanged) {
    lastColours_ = colours;
    for (int i = 0; i < 256; ++i) {
      linear_[i] = {linearFromComponent(colours[i].red), linearFromComponent(colours[i].green),
                    linearFromComponent(colours[i].blue)};
    }
  }
  // The screen rows that differ from the last call's.
  for (const int sy : usedRows_) {
    const std::size_t at = static_cast<std::size_t>(Screen::width) * sy;
    const bool changed =
        allChanged || !std::equal(pixels.begin() + at, pixels.begin() + at + Screen::width, lastPixels_.begin() + at);
    // Stored for unchanged rows too, or the loop over picture rows below would see the flag of an
    // earlier call.
    screenRowChanged_[sy] = changed;
    if (!changed) continue;
    std::copy(pixels.begin() + at, pixels.begin() + at + Screen::width, lastPixels_.begin() + at);
    // Skipped when both axes repeat, as the buffer is then never read. Unchanged rows keep their
    // earlier result in it.
    if (!(columns_.repeats && rows_.repeats)) horizontalPass(&pixels[at], &rowPass_[static_cast<std::size_t>(sy) * width_ * 3]);
  }
  for (int y = 0; y < height_; ++y) {
    const int first = rows_.begin[y], last = rows_.begin[y + 1];
    bool changed = false;
    // One changed source row is enough to redraw a picture row that blends several.
    for (int k = first; k < last; ++k) changed = changed || screenRowChanged_[rows_.taps[k].source] != 0;
    rowChanged_[static_cast<std::size_t>(y)] = changed;
    if (!changed) continue;
    Rgb8* o = &picture_[static_cast<std::size_t>(y) * width_];
    if (columns_.repeats && rows_.repeats) {  // no averaging: the colours themselves
      const ColourIndex* row = &pixels[static_cast<std::size_t>(Screen::width) * rows_.taps[first].source];
      for (int x = 0; x < width_; ++x) o[x] = colours[row[columns_.taps[x].source]];
      continue;
    }
    for (int x = 0; x < width_; ++x) {
      float r = 0, g = 0, b = 0;
      for (int k = first; k < last; ++k) {
        const AxisTap tap = rows_.taps[k];
        // Three floats per picture column, row after row: at width 160, row 2, column 5 starts at
        // (2 * 160 + 5) * 3 = 975.
        const float* c = &rowPass_[(static_cast<std::size_t>(tap.source) * width_ + x) * 3];
        r += tap.weight * c[0];
        g += tap.weight * c[1];
        b += tap.weight * c[2];
      }
      // Rounded to bytes here, after both passes, so that rounding errors do not build up between
      // them.
      o[x] = {componentFromLinear(r), componentFromLinear(g), componentFromLinear(b)};
    }
  }
  return picture_;
}

}  // namespace firedemo::terminal
