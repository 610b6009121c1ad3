// Every include in the sources against the layers as docs/architecture.md
// lists them: each folder's row names the folders it may include. An
// include of any other folder, by its path from the top or relative to the
// including file, is named with the row it breaks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
const fs::path top = FIREDEMO_SOURCE_DIR;

std::string fileText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in backticks in one cell of a Markdown table.
std::vector<std::string> quoted(const std::string& cell) {
  std::vector<std::string> names;
  for (std::size_t open = cell.find('`'); open != std::string::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    if (close > open + 1) names.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return names;
}

// Folder (with its slash) -> the folders it may include.
using Layers = std::map<std::string, std::set<std::string>>;

Layers documentedLayers() {
  std::istringstream doc(fileText(top / "docs/architecture.md"));
  Layers layers;
  bool inTable = false;
  for (std::string line; std::getline(doc, line);) {
    if (line.starts_with("| Folder | May include |")) {
      inTable = true;
      continue;
    }
    if (!inTable || line.starts_with("|---")) continue;
    if (!line.starts_with("|")) break;
    const auto bar = line.find('|', 1);
    const auto allowed = quoted(line.substr(bar));
    for (const std::string& folder : quoted(line.substr(1, bar - 1)))
      layers[folder].insert(allowed.begin(), allowed.end());
  }
  return layers;
}

// The row a file belongs to: the longest folder of the table it lies in.
std::string rowOf(const std::string& path, const Layers& layers) {
  std::string row;
  for (const auto& [folder, allowed] : layers)
    if (path.starts_with(folder) && folder.size() > row.size()) row = folder;
  return row;
}

// The quoted name of an include line (`#include "name"`, spaces allowed
// around the hash), or nothing for any other line.
std::string includedName(const std::string& line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || line[i] != '"') return "";
  const std::size_t close = line.find('"', i + 1);
  return close == std::string::npos ? "" : line.substr(i + 1, close - i - 1);
}

std::string joined(const std::set<std::string>& folders) {
  std::string text;
  for (const std::string& f : folders) text += (text.empty() ? "" : ", ") + f;
  return text;
}

TEST(Layers, EveryIncludeFollowsTheDocumentedLayers) {
  const Layers layers = documentedLayers();
  ASSERT_TRUE(layers.contains("services/") && layers.contains("app/"))
      << "docs/architecture.md has no \"| Folder | May include |\" table";
  std::string against;
  for (const auto& [folder, allowed] : layers) {
    if (!fs::is_directory(top / folder)) against += "docs/architecture.md: no folder " + folder + "\n";
  }
  for (const char* source : {"services", "demo", "common", "platform", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(top / source)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp" && extension != ".inc")) continue;
      const std::string path = entry.path().lexically_relative(top).generic_string();
      const std::string row = rowOf(path, layers);
      if (row.empty()) {
        against += path + ": its folder has no row in docs/architecture.md\n";
        continue;
      }
      std::istringstream text(fileText(entry.path()));
      for (std::string line; std::getline(text, line);) {
        const std::string name = includedName(line);
        if (name.empty()) continue;
        const fs::path beside = entry.path().parent_path() / name;
        const std::string target = (fs::exists(beside) ? beside.lexically_normal().lexically_relative(top)
                                                       : fs::path(name).lexically_normal())
                                       .generic_string();
        const std::string targetRow = rowOf(target, layers);
        if (!layers.at(row).contains(targetRow))
          against += path + " -> " + target + " (" + row + " may include " + joined(layers.at(row)) + ")\n";
      }
    }
  }
  EXPECT_EQ(against, "") << "includes against the layers of docs/architecture.md:\n" << against;
}

}  // namespace
