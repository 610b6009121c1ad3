// The indexed screen: the mode switch, plotting and reading, and the
// default palette.

#include <gtest/gtest.h>

#include <algorithm>

#include "services/display.hpp"
#include "tests/support/screen_fixture.hpp"

namespace firedemo {
namespace {

// Drives Screen through its mode switch, plots, reads and palette, and checks the widening of
// palette components. RefusingDisplay plays a device that cannot show the mode: its openMode gives
// a reason and returns false, and setScreenMode must pass that reason on in the error's detail.
// Pixel operations need the switch to mode 13 first and are refused without it. Errors are
// compared by code: 5 for an illegal function call, 6 for overflow.
class RefusingDisplay final : public Display {
 public:
  bool openMode(std::string& whyNot) override {
    whyNot = "no device";
    return false;
  }
  void present(const Screen&) override {}
  void collectKeys(KeystrokeQueue&) override {}
  void restore() override {}
};

TEST(ScreenMode, SwitchClearsLoadsPaletteAndKeepsCursor) {
  headless::HeadlessDisplay display;
  Screen screen(display);
  // The pixels are dirtied directly because plot is refused before the switch; the nonzero fill
  // shows that the switch clears them.
  screen.pixels().fill(9);
  screen.moveCursor({7, 12});
  screen.setScreenMode(13);
  EXPECT_TRUE(display.opened());
  EXPECT_TRUE(std::all_of(screen.pixels().begin(), screen.pixels().end(), [](auto p) { return p == 0; }));
  EXPECT_EQ(screen.palette(), defaultPalette());
  EXPECT_EQ(screen.lastPoint(), (Point{160, 100}));
  EXPECT_EQ(screen.textColour(), 15);
  EXPECT_EQ(screen.cursor(), (TextCursor{7, 12}));
}

TEST(ScreenMode, SecondSwitchChangesNothing) {
  headless::HeadlessDisplay display;
  Screen screen(display);
  screen.setScreenMode(13);
  screen.plot(5, 5, 44);
  screen.changeTextColour(40);
  // If this call did the switch again, the pixel would be 0, the text colour 15 and the last point
  // (160, 100).
  screen.setScreenMode(13);
  EXPECT_EQ(screen.readPixel(std::int16_t{5}, std::int16_t{5}), 44);
  EXPECT_EQ(screen.textColour(), 40);
  EXPECT_EQ(screen.lastPoint(), (Point{5, 5}));
}

TEST(ScreenMode, RefusedModesAndDisplaysAreIllegalFunctionCalls) {
  RefusingDisplay refusing;
  Screen noDevice(refusing);
  try {
    noDevice.setScreenMode(13);
    FAIL() << "a display that cannot show the mode was accepted";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.where, FailingOperation::setScreenMode);
    EXPECT_EQ(e.detail, "no device");
  }
  headless::HeadlessDisplay display;
  Screen other(display);
  // A refused mode number must not open the display at all, as the next check shows.
  EXPECT_THROW(other.setScreenMode(12), RunTimeError);
  EXPECT_FALSE(display.opened());
}

TEST(ScreenMode, PixelOperationsBeforeTheSwitchAreIllegalFunctionCalls) {
  headless::HeadlessDisplay display;
  Screen screen(display);
  // The unary plus turns each lambda into a plain function pointer, giving the list one element
  // type. Both readPixel overloads, integer and float, are covered.
  for (auto op : {+[](Screen& s) { s.plot(1, 1, 1); },
                  +[](Screen& s) { s.readPixel(std::int16_t{1}, std::int16_t{1}); },
                  +[](Screen& s) { s.readPixel(1.0f, 1.0f); }}) {
    try {
      op(screen);
      ADD_FAILURE() << "accepted in text mode";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, 5);
    }
  }
}

using Pixels = GraphicsScreen;

TEST_F(Pixels, PlotKeepsLowEightBitsAndOffScreenIsIgnored) {
  // 300 - 256 = 44, and -1 keeps its low eight bits as 255.
  const std::pair<std::int16_t, int> colours[] = {{40, 40}, {256, 0}, {-1, 255}, {300, 44}};
  for (const auto& [colour, stored] : colours) {
    screen.plot(10, 20, colour);
    EXPECT_EQ(screen.readPixel(std::int16_t{10}, std::int16_t{20}), stored);
  }
  const auto before = screen.pixels();
  // With 320 pixels a row, (320, 199) would be index 199 * 320 + 320 = 64000, one past the end,
  // and (-1, 0) would be -1.
  const std::pair<std::int16_t, std::int16_t> off[] = {{320, 199}, {-1, 0}, {0, -1}, {0, 200}, {-32768, 32767}};
  for (const auto& [x, y] : off) {
    screen.plot(x, y, 40);
    // The last point follows the plot even though nothing is drawn.
    EXPECT_EQ(screen.lastPoint(), (Point{x, y}));
    EXPECT_EQ(screen.readPixel(x, y), -1);
  }
  EXPECT_EQ(screen.pixels(), before);
  EXPECT_EQ(screen.pixels()[Screen::index(10, 20)], 44);
}

TEST_F(Pixels, RealReadsRoundTiesToEven) {
  screen.plot(90, 0, 1);
  screen.plot(92, 0, 2);
  screen.plot(0, 0, 3);
  screen.plot(100, 0, 4);
  struct Case {
    float x, y;
    int value;
  };
  // 90.5 goes to 90 and 91.5 to 92, the even neighbours; -0.5 becomes 0 and is on screen, while
  // 319.5 becomes 320 and is off. 65636 wraps to 100.
  const Case cases[] = {
      {90.5f, 0.0f, 1}, {91.5f, 0.0f, 2}, {-0.5f, 0.0f, 3}, {0.0f, -0.5f, 3},
      {319.5f, 0.0f, -1}, {0.0f, 199.5f, -1}, {65636.0f, 0.0f, 4}, {-0.51f, 0.0f, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(screen.readPixel(c.x, c.y), c.value) << c.x << ", " << c.y;
  // 3e9 does not fit in 32 bits, so it overflows instead of wrapping.
  EXPECT_EQ(errorOf([&] { screen.readPixel(3e9f, 0.0f); }), 6);
  EXPECT_EQ(screen.lastPoint(), (Point{100, 0}));  // reads leave it
}

TEST(DefaultPalette, FollowsTheStandardLayout) {
  const Palette& p = defaultPalette();
  EXPECT_EQ(p[0], (PaletteEntry{0, 0, 0}));
  EXPECT_EQ(p[1], (PaletteEntry{0, 0, 42}));
  EXPECT_EQ(p[4], (PaletteEntry{42, 0, 0}));
  EXPECT_EQ(p[6], (PaletteEntry{42, 21, 0}));
  EXPECT_EQ(p[7], (PaletteEntry{42, 42, 42}));
  EXPECT_EQ(p[8], (PaletteEntry{21, 21, 21}));
  EXPECT_EQ(p[14], (PaletteEntry{63, 63, 21}));
  EXPECT_EQ(p[15], (PaletteEntry{63, 63, 63}));
  const int greys[] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) {
    const auto g = static_cast<std::uint8_t>(greys[i]);
    EXPECT_EQ(p[16 + i], (PaletteEntry{g, g, g})) << 16 + i;
  }
  const PaletteEntry first[16] = {{0, 0, 63},  {16, 0, 63}, {31, 0, 63}, {47, 0, 63}, {63, 0, 63}, {63, 0, 47},
                                  {63, 0, 31}, {63, 0, 16}, {63, 0, 0},  {63, 16, 0}, {63, 31, 0}, {63, 47, 0},
                                  {63, 63, 0}, {47, 63, 0}, {31, 63, 0}, {16, 63, 0}};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[32 + i], first[i]) << 32 + i;
  // The first wheel ends in green falling toward blue; later wheels use their own levels.
  EXPECT_EQ(p[48], (PaletteEntry{0, 63, 0}));
  EXPECT_EQ(p[55], (PaletteEntry{0, 16, 63}));
  // Wheels hold 24 entries from 32 on, so wheel n opens at 32 + 24 * (n - 1): 56, 104, 224. The
  // ninth ends at 247, and black follows.
  EXPECT_EQ(p[56], (PaletteEntry{31, 31, 63}));   // second wheel opens
  EXPECT_EQ(p[104], (PaletteEntry{0, 0, 28}));    // fourth wheel opens
  EXPECT_EQ(p[224], (PaletteEntry{11, 11, 16}));  // ninth wheel opens
  EXPECT_EQ(p[247], (PaletteEntry{11, 12, 16}));  // and ends
  for (int i = 248; i < 256; ++i) EXPECT_EQ(p[i], (PaletteEntry{0, 0, 0})) << i;
}

TEST(Palette, WideningMapsTheEndsExactly) {
  EXPECT_EQ(widenComponent(0), 0);
  EXPECT_EQ(widenComponent(63), 255);
  // Multiplying by 4 would give 128 here and 252 for 63, short of full brightness.
  EXPECT_EQ(widenComponent(32), 130);
  // Strict growth keeps the 64 levels distinct.
  for (int v = 1; v < 64; ++v) EXPECT_GT(widenComponent(v), widenComponent(v - 1));
}

}  // namespace
}  // namespace firedemo
