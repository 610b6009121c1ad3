// The one-pass painting into a window's pixels, against the two steps of SDL's
// software renderer (FramePainter: whole factors into a texture, then
// smoothly to the picture) and against the rule of whole-number scaling.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/window/frame_painter.hpp"
#include "platform/window/picture_scaler.hpp"
#include "tests/support/headless_demo.hpp"

using namespace firedemo::window;

namespace firedemo {
namespace {

// A demo frame with every pixel of its top half replaced by noise: an edge
// between any two colours wherever the smoothing could blend.
Screen::Pixels testFrame() {
  testing::HeadlessDemo demo(50);
  Screen::Pixels pixels = demo.screen().pixels();
  std::mt19937 noise(7);
  for (int i = 0; i < Screen::pixelCount / 2; ++i) pixels[i] = static_cast<ColourIndex>(noise() & 0x3F);
  return pixels;
}

struct Picture {
  int width, height;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// What the renderer's two steps draw into a surface of this size.
Picture drawnByRenderer(const Screen::Pixels& pixels, const Palette& palette, int width, int height) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  Picture out{width, height, {}};
  if (renderer != nullptr) {
    {
      FramePainter painter(renderer);
      if (painter.upload(pixels, palette)) painter.draw();
    }
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                               static_cast<std::size_t>(y) * surface->pitch);
      out.pixels.insert(out.pixels.end(), row, row + width);
    }
    SDL_DestroyRenderer(renderer);
  }
  if (surface != nullptr) SDL_FreeSurface(surface);
  return out;
}

// What the scaler paints into a fresh buffer of this size, its rows padded.
Picture paintedByScaler(PictureScaler& scaler, const Screen::Pixels& pixels, const ArgbLookup& lookup, int width,
                        int height) {
  const int pitch = width + 3;
  std::vector<std::uint32_t> buffer(static_cast<std::size_t>(pitch) * height, 0x12345678u);
  scaler.paint(pixels, lookup, {buffer.data(), static_cast<std::size_t>(pitch) * 4, width, height}, true);
  Picture out{width, height, {}};
  for (int y = 0; y < height; ++y) {
    const auto row = buffer.begin() + static_cast<std::ptrdiff_t>(y) * pitch;
    out.pixels.insert(out.pixels.end(), row, row + width);
    EXPECT_EQ(row[width], 0x12345678u) << "the padding after row " << y;
  }
  return out;
}

int largestChannelDifference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

TEST(PictureScaler, PaintsWhatTheRenderersTwoStepsDrawWithinTheSmoothingsRounding) {
  const Screen::Pixels pixels = testFrame();
  const Palette& palette = defaultPalette();
  const ArgbLookup lookup = argbLookup(palette);
  // 4:3 at whole and fractional factors, bars either way, odd sizes, a
  // window smaller than the screen, and a 4K-wide one.
  const struct {
    int width, height;
  } sizes[] = {{640, 480}, {1600, 1200}, {1000, 600}, {1280, 1024}, {1366, 768}, {641, 481},
               {160, 120}, {1920, 1080}, {3840, 2880}};
  PictureScaler scaler;
  for (const auto [width, height] : sizes) {
    const Picture expected = drawnByRenderer(pixels, palette, width, height);
    ASSERT_EQ(expected.pixels.size(), static_cast<std::size_t>(width) * height) << SDL_GetError();
    const Picture painted = paintedByScaler(scaler, pixels, lookup, width, height);
    int worst = 0;
    long differing = 0;
    for (std::size_t i = 0; i < painted.pixels.size(); ++i) {
      const int d = largestChannelDifference(painted.pixels[i], expected.pixels[i]);
      worst = std::max(worst, d);
      differing += d != 0;
      ASSERT_EQ(painted.pixels[i] >> 24, 0xFFu) << width << "x" << height << " pixel " << i << " is not opaque";
    }
    // SDL weighs in 1/128ths and truncates; the scaler in 1/256ths, rounded.
    EXPECT_LE(worst, 1) << width << "x" << height << ": " << differing << " pixels differ";
  }
}

TEST(PictureScaler, WholeScalingIsTheLargestMultipleOf320By240CentredWithoutSmoothing) {
  const Screen::Pixels pixels = testFrame();
  const ArgbLookup lookup = argbLookup(defaultPalette());
  const struct {
    int width, height;
    PictureRect picture;
  } rows[] = {
      {1000, 600, {180, 60, 640, 480}},      // factor 2, bars all round
      {3840, 2160, {480, 0, 2880, 2160}},    // factor 9: screen rows 10 or 11 tall
      {1600, 1200, {0, 0, 1600, 1200}},      // factor 5: every screen row 6 tall
      {959, 719, {159, 119, 640, 480}},        // just short of factor 3
  };
  PictureScaler scaler(Scaling::whole);
  for (const auto& row : rows) {
    EXPECT_EQ(scaler.pictureIn(row.width, row.height), row.picture) << row.width << "x" << row.height;
    const Picture painted = paintedByScaler(scaler, pixels, lookup, row.width, row.height);
    const PictureRect& p = row.picture;
    const int scale = p.width / Screen::width;
    std::vector<int> rowHeights(Screen::height, 0);
    long wrong = 0;
    for (int y = 0; y < row.height; ++y) {
      for (int x = 0; x < row.width; ++x) {
        const bool inside = x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
        // The screen pixel under the middle of this output pixel.
        const int sx = inside ? (x - p.x) / scale : 0;
        const int sy = inside ? ((y - p.y) * 2 + 1) * Screen::height / (2 * p.height) : 0;
        const std::uint32_t want = inside ? lookup[pixels[sy * Screen::width + sx]] : 0xFF000000u;
        wrong += painted.at(x, y) != want;
        if (inside && x == p.x) ++rowHeights[sy];
      }
    }
    EXPECT_EQ(wrong, 0) << row.width << "x" << row.height;
    const auto [shortest, tallest] = std::minmax_element(rowHeights.begin(), rowHeights.end());
    EXPECT_EQ(*shortest, scale * 6 / 5) << row.width << "x" << row.height;
    EXPECT_LE(*tallest - *shortest, 1) << row.width << "x" << row.height;
  }
}

TEST(PictureScaler, BelowWholeScalingsSmallestSizeThePictureIsSmoothedAsUsual) {
  const Screen::Pixels pixels = testFrame();
  const ArgbLookup lookup = argbLookup(defaultPalette());
  PictureScaler whole(Scaling::whole), smooth;
  EXPECT_EQ(paintedByScaler(whole, pixels, lookup, 300, 240).pixels,
            paintedByScaler(smooth, pixels, lookup, 300, 240).pixels);
}

TEST(PictureScaler, TheBlackAroundThePictureIsPaintedOnlyForAFreshTargetOrANewSize) {
  const Screen::Pixels pixels = testFrame();
  const ArgbLookup lookup = argbLookup(defaultPalette());
  PictureScaler scaler;
  std::vector<std::uint32_t> buffer(1000 * 600, 0x12345678u);
  const PixelTarget target{buffer.data(), 1000 * 4, 1000, 600};
  EXPECT_EQ(scaler.paint(pixels, lookup, target, false), (PictureRect{0, 0, 1000, 600}));  // a size first seen
  EXPECT_EQ(buffer[0], 0xFF000000u);
  buffer[0] = 0x12345678u;
  EXPECT_EQ(scaler.paint(pixels, lookup, target, false), (PictureRect{100, 0, 800, 600}));
  EXPECT_EQ(buffer[0], 0x12345678u);  // left alone
  EXPECT_EQ(scaler.paint(pixels, lookup, target, true), (PictureRect{0, 0, 1000, 600}));
  EXPECT_EQ(buffer[0], 0xFF000000u);
}

}  // namespace
}  // namespace firedemo
