// The chosen display: the first candidate that opens is the display, its
// keys come from where that candidate takes them, and a failure says why and
// how to choose another display.

#include "app/display_choice.hpp"

#include <gtest/gtest.h>

#include "platform/headless/headless_display.hpp"

namespace firedemo {
namespace {

class Refusing final : public Display {
 public:
  explicit Refusing(std::string why) : why_(std::move(why)) {}
  bool openMode(std::string& whyNot) override {
    whyNot = why_;
    return false;
  }
  void present(const Screen&) override {}
  void collectKeys(KeystrokeQueue&) override {}
  void restore() override {}

 private:
  std::string why_;
};

ChosenDisplay::Candidate refusing(const char* name, bool keysFromInput, std::string why = "cannot start the window system") {
  return {name, std::make_unique<Refusing>(std::move(why)), true, keysFromInput};
}
ChosenDisplay::Candidate opening(const char* name, bool keysFromInput) {
  return {name, std::make_unique<headless::HeadlessDisplay>(), false, keysFromInput};
}

TEST(ChosenDisplay, KeysFollowTheDisplayThatOpened) {
  struct Case {
    const char* what;
    bool firstOpens;
    bool firstKeysFromInput, secondKeysFromInput;
    bool keysFromInput;
  };
  // A window with the null device as input reads its own keys; the terminal
  // after a window that failed reads that input.
  const Case cases[] = {
      {"the window opens", true, false, true, false},
      {"the window fails, the terminal opens", false, false, true, true},
      {"the terminal reads its own keys", false, false, false, false},
  };
  for (const Case& c : cases) {
    std::vector<ChosenDisplay::Candidate> candidates;
    candidates.push_back(c.firstOpens ? opening("window", c.firstKeysFromInput)
                                      : refusing("window", c.firstKeysFromInput));
    candidates.push_back(opening("terminal", c.secondKeysFromInput));
    ChosenDisplay chosen(std::move(candidates));
    EXPECT_FALSE(chosen.keysFromInput()) << c.what << ": nothing decided before the display opens";
    std::string why;
    ASSERT_TRUE(chosen.openMode(why)) << c.what;
    EXPECT_EQ(chosen.keysFromInput(), c.keysFromInput) << c.what;
  }
}

TEST(ChosenDisplay, AFailureSaysHowToChooseAnotherDisplay) {
  const std::string hint = "; set FIREDEMO_DISPLAY to window, terminal or none";
  std::vector<ChosenDisplay::Candidate> one;
  one.push_back(refusing("window", false));
  ChosenDisplay window(std::move(one));
  std::string why;
  EXPECT_FALSE(window.openMode(why));
  EXPECT_EQ(why, "cannot start the window system" + hint);

  std::vector<ChosenDisplay::Candidate> two;
  two.push_back(refusing("window", false));
  two.push_back(refusing("terminal", false, "standard output is not a terminal"));
  ChosenDisplay neither(std::move(two));
  EXPECT_FALSE(neither.openMode(why));
  EXPECT_EQ(why, "no display can show the screen (window: cannot start the window system; terminal: standard output "
                 "is not a terminal)" + hint);
}

// A terminal that may show escape sequences as text: named, it refuses with
// its reason; left to the choice, it is passed over with that reason.
TEST(ChosenDisplay, ADumbTerminalOrNoneNamedIsNotDrawnOn) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"dumb", "TERM=dumb: the terminal takes no escape sequences"},
      {std::nullopt, "TERM is not set, so the terminal's escape sequences are unknown"},
      {"", "TERM is not set, so the terminal's escape sequences are unknown"},
  };
  for (const auto& [type, reason] : cases) {
    DisplayEnvironment env;
    env.inputIsTerminal = env.outputIsTerminal = true;
    env.variables.term = type;
    std::string why;
    EXPECT_FALSE(chooseDisplay(findDisplay("terminal"), env)->openMode(why));
    EXPECT_EQ(why, reason + "; set FIREDEMO_DISPLAY to window, terminal or none");
    EXPECT_FALSE(chooseDisplay(nullptr, env)->openMode(why));
    EXPECT_NE(why.find("; terminal: " + reason + ")"), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace firedemo
