// The picture's place in the window and the first window size.

#include <gtest/gtest.h>

#include "common/window_layout.hpp"

using namespace firedemo::window;

namespace firedemo {
namespace {

TEST(WindowLayout, PictureIsTheLargestCentred4By3RectangleWithWholeFactorsThatReachIt) {
  const struct {
    int width, height, maxTexture;
    WindowLayout expected;
  } rows[] = {
      // whole multiples of 320 x 240 fill the window
      {320, 240, 0, {{0, 0, 320, 240}, 1, 2}},
      {960, 720, 0, {{0, 0, 960, 720}, 3, 4}},
      {1600, 1200, 0, {{0, 0, 1600, 1200}, 5, 6}},  // both factors exact: one step
      // wider than 4:3: black bars left and right
      {1000, 600, 0, {{100, 0, 800, 600}, 3, 3}},
      {1920, 1080, 0, {{240, 0, 1440, 1080}, 5, 6}},
      // taller than 4:3: black bars above and below
      {1280, 1024, 0, {{0, 32, 1280, 960}, 4, 5}},
      {640, 1000, 0, {{0, 260, 640, 480}, 2, 3}},
      // odd sizes round to the nearest pixel and never leave the window
      {641, 481, 0, {{0, 0, 641, 481}, 3, 3}},
      {101, 100, 0, {{0, 12, 101, 76}, 1, 1}},
      {5, 4, 0, {{0, 0, 5, 4}, 1, 1}},
      // smaller than the screen: the smooth step makes it smaller
      {160, 120, 0, {{0, 0, 160, 120}, 1, 1}},
      // the intermediate texture stays within the renderer's limit
      {3840, 2880, 2048, {{0, 0, 3840, 2880}, 6, 10}},
      // and within 4096 x 4000 whatever the renderer takes or the window's size
      {3840, 2880, 16384, {{0, 0, 3840, 2880}, 12, 15}},
      {32767, 32767, 0, {{0, 4096, 32767, 24575}, 12, 20}},
      {32767, 32767, 16384, {{0, 4096, 32767, 24575}, 12, 20}},
      // nothing to show
      {0, 0, 0, {{0, 0, 0, 0}, 1, 1}},
      {-5, 100, 0, {{0, 0, 0, 0}, 1, 1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << " max " << row.maxTexture);
    const WindowLayout got = pictureLayout(row.width, row.height, row.maxTexture);
    EXPECT_EQ(got.picture, row.expected.picture);
    EXPECT_EQ(got.prescaleX, row.expected.prescaleX);
    EXPECT_EQ(got.prescaleY, row.expected.prescaleY);
  }
}

TEST(WindowLayout, PictureKeeps4By3AndFitsForEverySize) {
  for (int w = 1; w <= 700; w += 3) {
    for (int h = 1; h <= 700; h += 7) {
      const PictureRect r = pictureRect(w, h);
      ASSERT_LE(r.x + r.width, w);
      ASSERT_LE(r.y + r.height, h);
      ASSERT_GE(r.x, 0);
      ASSERT_GE(r.y, 0);
      // One side fills the window; the other is within half a pixel of 4:3.
      ASSERT_TRUE(r.width == w || r.height == h) << w << " x " << h;
      ASSERT_LE(std::abs(r.width * 3 - r.height * 4), 3) << w << " x " << h;
      // Centred: the margins differ by at most one pixel.
      ASSERT_LE(std::abs((w - r.width) - 2 * r.x), 1);
      ASSERT_LE(std::abs((h - r.height) - 2 * r.y), 1);
    }
  }
}

TEST(WindowLayout, FirstWindowIsTheLargestWholeMultipleWithinNineTenthsOfTheDesktop) {
  EXPECT_EQ(firstWindowScale(1280, 1024), 3);  // 960 x 720
  EXPECT_EQ(firstWindowScale(1920, 1040), 3);  // 1080 rows would not fit 936
  EXPECT_EQ(firstWindowScale(1920, 1200), 4);  // 1280 x 960 within 1728 x 1080
  EXPECT_EQ(firstWindowScale(3840, 2160), 8);
  EXPECT_EQ(firstWindowScale(2560, 1080), 4);
  EXPECT_EQ(firstWindowScale(1024, 768), 2);
  EXPECT_EQ(firstWindowScale(640, 480), 1);
  EXPECT_EQ(firstWindowScale(320, 200), 1);  // never below 1
  EXPECT_EQ(firstWindowScale(0, 0), 1);
}

}  // namespace
}  // namespace firedemo
