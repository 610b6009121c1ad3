// The environment settings: accepted values and refusals.

#include <gtest/gtest.h>

#include "app/pacer.hpp"
#include "app/settings.hpp"

namespace firedemo {
namespace {

TEST(Settings, DisplayAndPace) {
  struct Case {
    // Left empty for an unset variable, which is distinct from one set to "".
    std::optional<std::string> display, fps;
    DisplayChoice choice;
    double framesPerSecond;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, DisplayChoice::automatic, 10.0},
      {"", "", DisplayChoice::automatic, 10.0},
      {"none", "0", DisplayChoice::none, 0.0},
      {"window", "60", DisplayChoice::window, 60.0},
      {"terminal", "12.5", DisplayChoice::terminal, 12.5},
  };
  for (const Case& c : cases) {
    const auto parsed = parseSettings(c.display, c.fps);
    // The message is built only on failure, when the variant does hold the refusal; reading it
    // after a success would throw.
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << std::get<std::string>(parsed);
    // The choice is an enumerator here, so the automatic one is a value of its own and needs no
    // null test.
    EXPECT_EQ(std::get<Settings>(parsed).display, c.choice);
    EXPECT_EQ(std::get<Settings>(parsed).framesPerSecond, c.framesPerSecond);
  }
}

TEST(Settings, RefusalsNameTheVariable) {
  // Each refused value is paired with the text its message must contain: the variable, an equals
  // sign and the value unchanged.
  const std::pair<const char*, const char*> badDisplays[] = {{"sdl", "FIREDEMO_DISPLAY=sdl"},
                                                             {"Window", "FIREDEMO_DISPLAY=Window"}};
  for (const auto& [value, named] : badDisplays) {
    const auto parsed = parseSettings(std::string(value), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << value;
    EXPECT_NE(std::get<std::string>(parsed).find(named), std::string::npos);
  }
  // Covers words, signs, exponents, trailing and leading characters, a second point, a point
  // without digits, and 10001, a plain number that is too large.
  for (const char* fps : {"fast", "-1", "1e3", "10x", " 10", "nan", "inf", "10001", "1.2.3", "."}) {
    const auto parsed = parseSettings(std::nullopt, std::string(fps));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << fps;
    EXPECT_NE(std::get<std::string>(parsed).find("FIREDEMO_FPS"), std::string::npos) << fps;
  }
}

TEST(Settings, TerminalGraphics) {
  using terminal::TerminalGraphics;
  // Unset, empty and "auto" all lead to the automatic choice; the other names each select one kind
  // of graphics.
  const std::pair<std::optional<std::string>, TerminalGraphics> accepted[] = {
      {std::nullopt, TerminalGraphics::automatic}, {"", TerminalGraphics::automatic},
      {"auto", TerminalGraphics::automatic},       {"kitty", TerminalGraphics::kitty},
      {"sixel", TerminalGraphics::sixel},          {"blocks", TerminalGraphics::blocks}};
  for (const auto& [value, graphics] : accepted) {
    const auto parsed = parseSettings(std::nullopt, std::nullopt, value);
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << value.value_or("unset");
    EXPECT_EQ(std::get<Settings>(parsed).terminalGraphics, graphics);
  }
  // A capital or a leading space is enough for a refusal: the value is neither trimmed nor folded
  // to lower case.
  for (const char* value : {"Kitty", "iterm", "half", " sixel"}) {
    const auto parsed = parseSettings(std::nullopt, std::nullopt, std::string(value));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << value;
    EXPECT_NE(std::get<std::string>(parsed).find(std::string("FIREDEMO_TERMINAL_GRAPHICS=") + value),
              std::string::npos);
  }
}

TEST(Pacer, ZeroMeansUnpaced) {
  // Zero has no finite period, 1 / 0, so it has to be told apart from a real rate.
  EXPECT_FALSE(Pacer(0.0).paced());
  EXPECT_TRUE(Pacer(10.0).paced());
}

}  // namespace
}  // namespace firedemo
