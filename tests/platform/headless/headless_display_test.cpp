// The display with no device, as the capture and the tests use it: what it
// keeps of a presented frame, and the keys it hands over.

#include "platform/headless/headless_display.hpp"

#include <gtest/gtest.h>

namespace firedemo::headless {
namespace {

TEST(HeadlessDisplay, KeepsACopyOfThePresentedFrameAndHandsKeysOverOnce) {
  HeadlessDisplay display;
  Screen screen(display);
  screen.setScreenMode(13);
  EXPECT_TRUE(display.opened());
  screen.plot(3, 2, 40);
  display.present(screen);
  screen.plot(4, 2, 41);  // after the frame was shown: not in it
  EXPECT_EQ(display.presentedFrames(), 1);
  EXPECT_EQ(display.lastFrame()[2 * Screen::width + 3], 40);
  EXPECT_EQ(display.lastFrame()[2 * Screen::width + 4], 0);
  EXPECT_EQ(display.lastPalette(), screen.palette());

  display.type(Keystroke{'a', 30});
  display.type(Keystroke{' ', 57});
  KeystrokeQueue keys;
  display.collectKeys(keys);
  display.collectKeys(keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.pop(), (Keystroke{'a', 30}));
  EXPECT_EQ(keys.pop(), (Keystroke{' ', 57}));
}

TEST(HeadlessDisplay, PutsBackOnlyWhatItOpened) {
  HeadlessDisplay never;
  never.restore();
  EXPECT_FALSE(never.restored());
  HeadlessDisplay opened;
  std::string why;
  ASSERT_TRUE(opened.openMode(why));
  opened.restore();
  EXPECT_TRUE(opened.restored());
}

}  // namespace
}  // namespace firedemo::headless
