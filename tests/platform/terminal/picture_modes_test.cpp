// The table of picture modes: its names are found and others refused, and
// the docs' lists of FIREDEMO_TERMINAL_GRAPHICS's values are the table's, in
// its order, with its words.

#include "platform/terminal/picture_modes.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/support/source_text.hpp"

namespace firedemo::terminal {
namespace {

using testing::sourceText;

// The cells of a Markdown table's row, trimmed.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::istringstream in(row.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) {
    const auto first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
    out.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return out;
}

// `name` between two marks: "`kitty`", "*kitty*".
std::string marked(char mark, std::string_view name) {
  std::string text(1, mark);
  text.append(name);
  text.push_back(mark);
  return text;
}

TEST(PictureModes, NamesAreUniqueAndEachFindsItsMode) {
  std::set<std::string_view> names{automaticPictureName};
  for (const PictureMode& mode : pictureModes()) {
    EXPECT_TRUE(names.insert(mode.name).second) << mode.name;
    EXPECT_EQ(findPictureMode(mode.name), mode.graphics) << mode.name;
    EXPECT_EQ(pictureModeOf(mode.graphics), &mode) << mode.name;
  }
  EXPECT_EQ(findPictureMode("auto"), TerminalGraphics::automatic);
  for (const char* refused : {"", "Kitty", "half", "blocks ", "automatic"}) EXPECT_EQ(findPictureMode(refused), std::nullopt) << refused;
  EXPECT_EQ(pictureModeNames(), "auto, kitty, sixel, palette or blocks");
  // The last row is the fallback: auto picks it whatever was answered.
  ASSERT_FALSE(pictureModes().empty());
  EXPECT_EQ(pictureModes().back().graphics, TerminalGraphics::halfBlocks);
}

TEST(PictureModes, TheDocsListTheTable) {
  // docs/architecture.md: one row a mode, in auto's order.
  const std::string doc = sourceText("docs/architecture.md");
  auto at = doc.find("| Value | Picture | `auto` picks it when | Encoder |");
  ASSERT_NE(at, std::string::npos);
  at = doc.find('\n', doc.find('\n', at) + 1) + 1;  // past the header and its rule
  for (const PictureMode& mode : pictureModes()) {
    const auto end = doc.find('\n', at);
    const auto row = cells(doc.substr(at, end - at));
    ASSERT_GE(row.size(), 3u) << mode.name;
    EXPECT_EQ(row[0], marked('`', mode.name));
    EXPECT_EQ(row[1], mode.summary) << mode.name;
    EXPECT_EQ(row[2], mode.whenAnswered) << mode.name;
    at = end + 1;
  }
  EXPECT_FALSE(doc.compare(at, 3, "| `") == 0) << "a row past the table's";

  // The manual page and the README name every mode, in the table's order.
  const auto inOrder = [](const std::string& text, char mark) {
    std::size_t from = 0;
    for (const PictureMode& mode : pictureModes()) {
      const auto found = text.find(marked(mark, mode.name), from);
      if (found == std::string::npos) return std::string(mode.name);
      from = found;
    }
    return std::string();
  };
  const std::string manual = sourceText("data/firedemo.6.scd");
  const auto item = manual.find("*FIREDEMO_TERMINAL_GRAPHICS*\n");
  ASSERT_NE(item, std::string::npos);
  EXPECT_EQ(inOrder(manual.substr(item, manual.find("\n\n", item) - item), '*'), "") << "the manual page";
  const std::string readme = sourceText("README.md");
  const auto variable = readme.find("| `FIREDEMO_TERMINAL_GRAPHICS` |");
  ASSERT_NE(variable, std::string::npos);
  EXPECT_EQ(inOrder(readme.substr(variable, readme.find('\n', variable) - variable), '`'), "") << "the README";
}

}  // namespace
}  // namespace firedemo::terminal
