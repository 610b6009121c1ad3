// The display choice when xscreensaver starts the program.

#include <gtest/gtest.h>

#include "app/display_choice.hpp"

namespace firedemo {
namespace {

// Covers the parsing of a window id from text and what chooseDisplay makes of an id that does not
// parse.
TEST(ScreensaverWindow, IdsAsXscreensaverWritesThem) {
  EXPECT_EQ(parseXWindowId("0x1a00003"), 0x1a00003ul);
  EXPECT_EQ(parseXWindowId("0X1A"), 0x1aul);
  EXPECT_EQ(parseXWindowId("4194307"), 4194307ul);
  EXPECT_EQ(parseXWindowId("0xffffffff"), 0xfffffffful);
  // Zero, signs, blanks and trailing characters are refused, and so is 0x100000000, one more than
  // the largest accepted id.
  for (const char* bad : {"", "0x", "0", "0x0", "-5", "+5", " 5", "5 ", "0x1g", "12a", "0x100000000", "99999999999"})
    EXPECT_EQ(parseXWindowId(bad), std::nullopt) << '\'' << bad << '\'';
}

TEST(ScreensaverWindow, AnIdThatIsNoWindowIsTheReasonNothingOpens) {
  DisplayEnvironment env;
  env.variables.x11Display = ":7";
  env.variables.screensaverWindow = "root";
  // Null stands for no display named; asking for "window" by name must fail with the same reason.
  for (const DisplayRow* named : {static_cast<const DisplayRow*>(nullptr), findDisplay("window")}) {
    const auto display = chooseDisplay(named, env);
    std::string why;
    EXPECT_FALSE(display->openMode(why));
    EXPECT_TRUE(why.starts_with("XSCREENSAVER_WINDOW='root' names no X window;")) << why;
  }
  // Another display chosen by name: the window is not looked at.
  std::string why;
  EXPECT_TRUE(chooseDisplay(findDisplay("none"), env)->openMode(why)) << why;
}

}  // namespace
}  // namespace firedemo
