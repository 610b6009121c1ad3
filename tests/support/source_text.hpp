#pragma once
// A file of the source tree as text, for the tests that hold the docs and
// the sources to the code (FIREDEMO_SOURCE_DIR: the tree's top).

#include <fstream>
#include <sstream>
#include <string>

namespace firedemo::testing {

inline std::string sourceText(const std::string& relative) {
  std::ifstream in(std::string(FIREDEMO_SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace firedemo::testing
