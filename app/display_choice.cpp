/*
 * Decides which display the program uses and stands in for it afterwards. chooseDisplay() turns
 * the named row, the row that claims the environment, or the automatic rows into candidates, all
 * made before any is opened. openMode() then tries them in order and keeps a pointer to the first
 * that opens. The other calls go to that one, so present() and collectKeys() need a successful
 * openMode() first.
 */
#include "app/display_choice.hpp"

#include <algorithm>
#include <charconv>


namespace firedemo {
namespace {

constexpr char clearTerminal[] = "\x1b[2J\x1b[H";  // clear, cursor to the top left

}  // namespace

// from_chars takes no 0x itself, so the prefix is cut off first, and it must consume the whole
// text: "0x3a00007" gives 60817415, while "12ab" stops after 12 and gives nullopt. Ids are limited
// to 32 bits.
std::optional<unsigned long> parseXWindowId(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned long id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id, base);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || id == 0 || id > 0xFFFFFFFFul)
    return std::nullopt;
  return id;
}

// A second call after success returns true without opening anything again. `chosen_` points into
// `candidates_`, which must not change from then on.
bool ChosenDisplay::openMode(std::string& whyNot) {
  if (chosen_ != nullptr) return true;
  std::string reasons;
  for (Candidate& c : candidates_) {
    std::string why;
    if (c.display->openMode(why)) {
      chosen_ = &c;
      return true;
    }
    // A lone candidate gives its bare reason; several are joined as "window: A; terminal: B".
    if (candidates_.size() == 1) {
      reasons = why;
      break;
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += std::string(c.name) + ": " + why;
  }
  if (candidates_.size() != 1) reasons = "no display can show the screen (" + reasons + ")";
  whyNot = reasons + "; set FIREDEMO_DISPLAY to " + displayNames();
  return false;
}

// `chosen_` stays set, so failure() can still be asked after the display is put back.
void ChosenDisplay::restore() {
  if (chosen_ == nullptr) return;
  chosen_->display->restore();
  if (chosen_->clearTerminalAtEnd && console_ != nullptr) console_->writeOutput(clearTerminal);
}

std::unique_ptr<ChosenDisplay> chooseDisplay(const DisplayRow* named, const DisplayEnvironment& env,
                                             const Settings& settings, Console* console) {
  std::vector<const DisplayRow*> tried;
  const auto claimed = [&](const DisplayRow& row) { return row.automatic && row.claims != nullptr && row.claims(env); };
  const auto rows = displays();
  if (named != nullptr) {
    tried.push_back(named);
  } else if (const auto claimer = std::find_if(rows.begin(), rows.end(), claimed); claimer != rows.end()) {
    tried.push_back(&*claimer);
  } else {
    for (const DisplayRow& row : rows)
      if (row.automatic) tried.push_back(&row);
  }
  std::vector<ChosenDisplay::Candidate> candidates;
  // The clearing sequence is tied to a terminal on standard output, so redirected output gets no
  // escape bytes.
  for (const DisplayRow* row : tried)
    candidates.push_back({row->name, row->make(env, settings),
                          row->terminalAtEnd == TerminalAtEnd::cleared && env.outputIsTerminal,
                          keysFromInput(*row, env)});
  return std::make_unique<ChosenDisplay>(std::move(candidates), console);
}

}  // namespace firedemo
