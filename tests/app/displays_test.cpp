// The display table: names are unique and found, the automatic choice and
// the refusals follow it, and the README's and the manual page's lists of
// FIREDEMO_DISPLAY's values are the table's, in its order, with its words.

#include "app/displays.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "app/display_choice.hpp"
#include "tests/support/source_text.hpp"

namespace firedemo {
namespace {

using testing::sourceText;

// Runs of white space as one space, as a manual page's wrapped lines read.
std::string oneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n';
    if (!space) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

// The "<mark>name<mark> (summary)" entries of `text`, in order: a name of
// lower-case letters, digits and dashes, the summary up to its closing
// parenthesis.
std::vector<std::pair<std::string, std::string>> entries(const std::string& text, char mark) {
  std::vector<std::pair<std::string, std::string>> found;
  const auto nameChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
  for (std::size_t open = text.find(mark); open != std::string::npos; open = text.find(mark, open + 1)) {
    std::size_t end = open + 1;
    while (end < text.size() && nameChar(text[end])) ++end;
    if (end == open + 1 || text.compare(end, 3, std::string{mark} + " (") != 0) continue;
    int depth = 1;
    std::size_t close = end + 3;
    for (; close < text.size() && depth > 0; ++close) depth += text[close] == '(' ? 1 : text[close] == ')' ? -1 : 0;
    if (depth != 0) break;
    found.emplace_back(text.substr(open + 1, end - open - 1), text.substr(end + 3, close - 1 - (end + 3)));
    open = close - 1;
  }
  return found;
}

std::vector<std::pair<std::string, std::string>> table() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const DisplayRow& row : displays()) rows.emplace_back(row.name, row.summary);
  return rows;
}

TEST(Displays, NamesAreUniqueAndEachFindsItsRow) {
  std::set<std::string_view> names;
  for (const DisplayRow& row : displays()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(findDisplay(row.name), &row) << row.name;
    EXPECT_NE(row.make, nullptr) << row.name;
  }
  for (const char* refused : {"", "Window", "sdl", "window ", "automatic"}) EXPECT_EQ(findDisplay(refused), nullptr) << refused;
  EXPECT_EQ(displayNames(), "window, terminal or none");
}

TEST(Displays, TheReadmeAndTheManualPageListTheTable) {
  const std::string readme = sourceText("README.md");
  const auto row = readme.find("| `FIREDEMO_DISPLAY` |");
  ASSERT_NE(row, std::string::npos);
  EXPECT_EQ(entries(readme.substr(row, readme.find('\n', row) - row), '`'), table());

  const std::string manual = sourceText("data/firedemo.6.scd");
  const auto item = manual.find("*FIREDEMO_DISPLAY*\n");
  ASSERT_NE(item, std::string::npos);
  EXPECT_EQ(entries(oneLine(manual.substr(item, manual.find("\n\n", item) - item)), '*'), table());
}

TEST(Displays, KeysFollowTheRowAndTheInput) {
  struct Case {
    const char* display;
    bool inputIsTerminal, inputIsNullDevice, screensaver;
    bool keysFromInput;
  };
  const Case cases[] = {
      {"window", false, false, false, true},   // a pipe: its bytes are the keys
      {"window", false, true, false, false},   // a launcher's null device: the window's own keys
      {"window", true, false, false, false},   // a terminal: the window's own keys
      {"window", false, false, true, false},   // a screensaver's window reads none
      {"terminal", false, true, false, true},  // the null device ends the run at the first poll
      {"terminal", true, false, false, false},
      {"none", false, false, false, true},
      {"none", true, false, false, false},
  };
  for (const Case& c : cases) {
    DisplayEnvironment env;
    env.inputIsTerminal = c.inputIsTerminal;
    env.inputIsNullDevice = c.inputIsNullDevice;
    if (c.screensaver) env.variables.screensaverWindow = "0x1a00003";
    EXPECT_EQ(keysFromInput(*findDisplay(c.display), env), c.keysFromInput)
        << c.display << " input terminal " << c.inputIsTerminal << " null " << c.inputIsNullDevice;
  }
}

TEST(Displays, AnUnknownNameIsRefusedWithTheTablesNames) {
  const auto parsed = parseSettings(std::string("sdl"), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  EXPECT_EQ(std::get<std::string>(parsed),
            "firedemo: FIREDEMO_DISPLAY=sdl is not a display; use window, terminal or none (unset: the best available)");
  EXPECT_NE(programHelp().find("FIREDEMO_DISPLAY            window, terminal or none (unset: the best available)"),
            std::string::npos);
}

}  // namespace
}  // namespace firedemo
