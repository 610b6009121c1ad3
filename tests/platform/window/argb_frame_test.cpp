// The indexed screen as ARGB pixels through the widened palette.

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_display.hpp"
#include "platform/window/argb_frame.hpp"

using namespace firedemo::window;

namespace firedemo {
namespace {

// The palette tests call argbLookup directly and compare its table with hand-worked values, then
// with a formula for every index. The row test goes further: it plots into a mode 13 screen,
// builds a table from that screen's palette and runs convertToArgb into a buffer with padded rows.
// The last test asks an ArgbPalette for tables of a palette that changes between calls.
TEST(ArgbFrame, EveryPixelIsItsPaletteEntryWidenedAndOpaque) {
  const ArgbLookup lookup = argbLookup(defaultPalette());
  EXPECT_EQ(lookup[0], 0xFF000000u);
  EXPECT_EQ(lookup[40], 0xFFFF0000u);   // 63, 0, 0
  EXPECT_EQ(lookup[42], 0xFFFF7D00u);   // 63, 31, 0: 31 widens to 125
  EXPECT_EQ(lookup[32], 0xFF0000FFu);   // 0, 0, 63
  EXPECT_EQ(lookup[24], 0xFF717171u);   // grey 28 widens to 113
  // 42 * 4 + 42 / 16 is 170, or 0xAA, and 21 * 4 + 21 / 16 is 85, or 0x55.
  EXPECT_EQ(lookup[6], 0xFFAA5500u);    // brown 42, 21, 0
  // The rule written out: a 6-bit component v widens to v * 4 + v / 16, so
  // 0 stays 0 and 63 becomes 255.
  const auto widened = [](std::uint32_t v) { return v * 4 + v / 16; };
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry e = defaultPalette()[i];
    EXPECT_EQ(lookup[i], 0xFF000000u | (widened(e.red) << 16) | (widened(e.green) << 8) | widened(e.blue)) << i;
  }
}

TEST(ArgbFrame, RowsGoToTheirPitchAndPaddingIsLeftAlone) {
  headless::HeadlessDisplay display;
  Screen screen(display);
  screen.setScreenMode(13);
  screen.plot(0, 0, 40);
  screen.plot(319, 0, 44);
  screen.plot(5, 1, 32);
  screen.plot(319, 199, 255);
  const ArgbLookup lookup = argbLookup(screen.palette());

  const std::size_t pitchPixels = 320 + 16;
  // The filler's top byte is 0x12, so it cannot equal an opaque table entry.
  std::vector<std::uint32_t> dest(pitchPixels * 200, 0x12345678u);
  // The pitch is passed in bytes, hence the factor of 4.
  convertToArgb(screen.pixels(), lookup, dest.data(), pitchPixels * 4);
  EXPECT_EQ(dest[0], lookup[40]);
  EXPECT_EQ(dest[319], lookup[44]);
  EXPECT_EQ(dest[320], 0x12345678u);  // padding after row 0
  EXPECT_EQ(dest[pitchPixels + 5], lookup[32]);
  EXPECT_EQ(dest[pitchPixels + 6], lookup[0]);
  EXPECT_EQ(dest[199 * pitchPixels + 319], lookup[255]);
  EXPECT_EQ(dest[199 * pitchPixels + 320], 0x12345678u);
}

TEST(ArgbFrame, ThePaletteLookupFollowsAChangedPalette) {
  ArgbPalette cache;
  Palette p = defaultPalette();
  EXPECT_EQ(cache.of(p)[1], 0xFF0000AAu);
  // Changed in place, so a cache that knew palettes by address alone would return the old table.
  p[1] = {63, 63, 63};
  EXPECT_EQ(cache.of(p)[1], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace firedemo
