// The environment settings: accepted values and refusals.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/displays.hpp"
#include "app/settings.hpp"
#include "common/parse.hpp"

namespace firedemo {
namespace {

TEST(Settings, DisplayAndPace) {
  struct Case {
    // An empty optional is a variable that isn't set, "" one that is set to nothing. The first two
    // rows hold both to the same defaults.
    std::optional<std::string> display, fps;
    std::string_view row;  // the name of the row chosen; "": the automatic choice
    double framesPerSecond;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "", 10.0},
      {"", "", "", 10.0},
      {"none", "0", "none", 0.0},
      {"window", "60", "window", 60.0},
      {"terminal", "12.5", "terminal", 12.5},
      {std::nullopt, "0.000", "", 0.0},
      {std::nullopt, "0.01", "", 0.01},  // a frame every 100 s: the slowest pace
      {std::nullopt, "10000", "", 10000.0},
  };
  for (const Case& c : cases) {
    const auto parsed = parseSettings(c.display, c.fps);
    // The refusal text is read only when the assertion fails, since std::get would throw on a
    // variant that holds Settings. ASSERT also leaves the test there, so the lines below can take
    // the Settings for granted.
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << std::get<std::string>(parsed);
    const DisplayRow* row = std::get<Settings>(parsed).display;
    // A null row is how the automatic choice comes back; it must be tested before the name is
    // read.
    EXPECT_EQ(row != nullptr ? row->name : "", c.row);
    // Compared without a tolerance: the text "0.01" has to give the very double that the literal
    // 0.01 gives.
    EXPECT_EQ(std::get<Settings>(parsed).framesPerSecond, c.framesPerSecond);
  }
}

TEST(Settings, RefusalsNameTheVariable) {
  // The second row differs from an accepted name by its capital alone, so names match by case. The
  // message has to quote the value as typed.
  const std::pair<const char*, const char*> badDisplays[] = {{"sdl", "FIREDEMO_DISPLAY=sdl"},
                                                             {"Window", "FIREDEMO_DISPLAY=Window"}};
  for (const auto& [value, named] : badDisplays) {
    const auto parsed = parseSettings(std::string(value), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << value;
    EXPECT_NE(std::get<std::string>(parsed).find(named), std::string::npos);
  }
  // "1e3" is refused for its form, though 1000 is within the range; 10001 and 10000.001 are well
  // formed but past the top. At 0.000000001 frames a second the period is 1e9 s, about 32 years;
  // at a tenth of that it is 1e19 ns, more than the 9.22e18 a signed 64-bit count holds.
  for (const char* fps : {"fast", "-1", "1e3", "10x", " 10", "nan", "inf", "10001", "1.2.3", ".",
                         // slower than a frame every 100 s: the period overflows or is decades long
                         "0.0099", "0.000000001", "0.0000000001", "10000.001"}) {
    const auto parsed = parseSettings(std::nullopt, std::string(fps));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << fps;
    EXPECT_NE(std::get<std::string>(parsed).find("FIREDEMO_FPS"), std::string::npos) << fps;
  }
  // A value of any size is quoted by its start and its length: one short line.
  const std::string huge(100'000, '9');
  // The time of day is the fourth argument; the three before it stay unset so that nothing else
  // can cause the refusal.
  const auto parsed = parseSettings(std::nullopt, std::nullopt, std::nullopt, huge);
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  const std::string& message = std::get<std::string>(parsed);
  EXPECT_NE(message.find("FIREDEMO_SECONDS=" + huge.substr(0, shownValueMost) + "... (100000 bytes) is not"),
            std::string::npos)
      << message.substr(0, 200);
  // The search above would still pass if the whole value were quoted again further on; the bound
  // on the length rules that out.
  EXPECT_LT(message.size(), 300u);
}

// A value cut for a message ends on a whole character.
TEST(Settings, ShownValueCutsNoCharacterShort) {
  // The two bytes of é sit on either side of the limit: the first is the last byte that would fit,
  // the second is one too many. Cutting by bytes alone would leave half a character, so the shown
  // part is one byte shorter than the limit, while the length given counts all shownValueMost + 11
  // bytes.
  const std::string at63 = std::string(shownValueMost - 1, 'a') + "\xc3\xa9" + std::string(10, 'b');  // é across the cut
  EXPECT_EQ(shownValue(at63), std::string(shownValueMost - 1, 'a') + "... (" + std::to_string(at63.size()) + " bytes)");
  // A value of exactly the limit is shown whole, with no dots or length after it.
  EXPECT_EQ(shownValue(std::string(shownValueMost, 'a')), std::string(shownValueMost, 'a'));
}

TEST(Settings, TerminalGraphics) {
  using terminal::TerminalGraphics;
  const std::pair<std::optional<std::string>, TerminalGraphics> accepted[] = {
      {std::nullopt, TerminalGraphics::automatic}, {"", TerminalGraphics::automatic},
      {"auto", TerminalGraphics::automatic},       {"kitty", TerminalGraphics::kitty},
      {"sixel", TerminalGraphics::sixel},          {"palette", TerminalGraphics::paletteHalfBlocks},
      {"blocks", TerminalGraphics::halfBlocks}};
  for (const auto& [value, graphics] : accepted) {
    const auto parsed = parseSettings(std::nullopt, std::nullopt, value);
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << value.value_or("unset");
    EXPECT_EQ(std::get<Settings>(parsed).terminalGraphics, graphics);
  }
  // Near misses: another case, a leading space and a known name with a character added. A name has
  // to match as a whole, not by its start.
  for (const char* value : {"Kitty", "iterm", "half", " sixel", "palette4"}) {
    const auto parsed = parseSettings(std::nullopt, std::nullopt, std::string(value));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << value;
    EXPECT_NE(std::get<std::string>(parsed).find(std::string("FIREDEMO_TERMINAL_GRAPHICS=") + value),
              std::string::npos);
  }
}

// FIREDEMO_SECONDS: seconds since midnight to the hundredth, or a time of
// day; the expected values are the hand-worked seconds as float literals.
TEST(Settings, SeedTime) {
  // The times of day work out as 23 x 3600 + 59 x 60 + 59.99 = 86399.99 and 3600 + 2 x 60 + 3.45 =
  // 3723.45. Rounding takes 43200.001 down to 43200, and 0.125, which is 12.5 hundredths, up to
  // 13.
  const std::pair<std::optional<std::string>, std::optional<float>> accepted[] = {
      {std::nullopt, std::nullopt},   {"", std::nullopt},       {"43200", 43200.0f},
      {"12:00:00", 43200.0f},         {"43200.001", 43200.0f},  {"0", 0.0f},
      {"86399.99", 86399.99f},        {"23:59:59.99", 86399.99f}, {"1:02:03.45", 3723.45f},
      {"0.125", 0.13f},  // to the nearest hundredth
  };
  for (const auto& [value, seconds] : accepted) {
    const auto parsed = parseSettings(std::nullopt, std::nullopt, std::nullopt, value);
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << value.value_or("unset");
    // Exact equality works because a float just below 86400 still has steps of 1/128 s, finer than
    // a hundredth. An unset or empty value must leave the optional empty, which differs from 0,
    // midnight.
    EXPECT_EQ(std::get<Settings>(parsed).seedSeconds, seconds) << value.value_or("unset");
  }
  // "86400" and "24:00:00" are the first moment past the day, in both forms. "12:00" has no
  // seconds and is refused, not completed.
  for (const char* value : {"noon", "86400", "-1", "12:60:00", "24:00:00", "1e3", " 5", "12:00"}) {
    const auto parsed = parseSettings(std::nullopt, std::nullopt, std::nullopt, std::string(value));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << value;
    EXPECT_NE(std::get<std::string>(parsed).find(std::string("FIREDEMO_SECONDS=") + value), std::string::npos);
  }
}

TEST(Settings, WindowScaling) {
  using window::Scaling;
  const std::pair<std::optional<std::string>, Scaling> accepted[] = {
      {std::nullopt, Scaling::smooth}, {"", Scaling::smooth}, {"smooth", Scaling::smooth}, {"whole", Scaling::whole}};
  for (const auto& [value, scaling] : accepted) {
    const auto parsed = parseSettings(std::nullopt, std::nullopt, std::nullopt, std::nullopt, value);
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << value.value_or("unset");
    EXPECT_EQ(std::get<Settings>(parsed).windowScaling, scaling) << value.value_or("unset");
  }
  for (const char* value : {"Whole", "integer", "2", " whole", "nearest"}) {
    const auto parsed = parseSettings(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string(value));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << value;
    EXPECT_NE(std::get<std::string>(parsed).find(std::string("FIREDEMO_SCALE=") + value), std::string::npos);
  }
}

// A file that can't be opened gives an empty text, not an error; the comparisons that use it then
// fail for want of names.
std::string fileText(const std::string& relative) {
  std::ifstream in(std::string(FIREDEMO_SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The variables named in `text` as `pattern` shows them.
std::set<std::string> variablesIn(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex re(pattern);
  // The iterator refers to the text and the expression without copying them, so both must outlive
  // the loop. Group 1 is the bare name, and the set drops repeats.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

// The variables --help lists are the rows of the README's table, and each
// has its item in the manual page (which describes FIREDEMO_DEBUG too).
TEST(Settings, TheHelpTheReadmeAndTheManualPageNameTheSameVariables) {
  const std::string help = programHelp();
  // Only the part between the two headings is searched, so a variable mentioned elsewhere in the
  // help doesn't count. Without "Environment:" substr throws; the headings must stay in this
  // order.
  const std::string environment = help.substr(help.find("Environment:"), help.find("Keys:") - help.find("Environment:"));
  const std::set<std::string> listed = variablesIn(environment, "\\n?  (FIREDEMO_[A-Z_]+) ");
  // Guards against a pattern that finds nothing: an empty list would agree with an equally empty
  // README table, and the loop below would check no names.
  EXPECT_TRUE(listed.contains("FIREDEMO_SCALE"));
  EXPECT_EQ(variablesIn(fileText("README.md"), "\\n\\| `(FIREDEMO_[A-Z_]+)` \\|"), listed);
  // An item is a name alone on its line. The match takes the line break on both sides, so two
  // items need some other line between them to be both found.
  const std::set<std::string> items = variablesIn(fileText("data/firedemo.6.scd"), "\\n\\*(FIREDEMO_[A-Z_]+)\\*\\n");
  // Checked one way only, as the manual page may describe more than the help lists.
  for (const std::string& name : listed) EXPECT_TRUE(items.contains(name)) << name << " is not in the manual page";
}

}  // namespace
}  // namespace firedemo
