#include "app/display_choice.hpp"

#include "platform/headless/headless_display.hpp"
#include "platform/terminal/terminal_display.hpp"
#include "platform/window/window_display.hpp"

using namespace firedemo::terminal;
using namespace firedemo::window;

namespace firedemo {

bool FirstAvailableDisplay::openMode(std::string& whyNot) {
  std::string reasons;
  for (auto& [name, display] : candidates_) {
    std::string why;
    if (display->openMode(why)) {
      chosen_ = display.get();
      return true;
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += std::string(name) + ": " + why;
  }
  whyNot = "no display can show the screen (" + reasons +
           "); set FIREDEMO_DISPLAY to window, terminal or none";
  return false;
}

std::unique_ptr<Display> makeDisplay(DisplayChoice choice, const DisplayContext& context) {
  const WindowOptions window{.clearTerminalAtEnd = context.outputIsTerminal};
  const TerminalOptions terminal{.readKeys = context.inputIsTerminal};
  switch (choice) {
    case DisplayChoice::none: return std::make_unique<headless::HeadlessDisplay>();
    case DisplayChoice::window: return makeWindowDisplay(window);
    case DisplayChoice::terminal: return makeTerminalDisplay(terminal);
    case DisplayChoice::automatic: break;
  }
  std::vector<std::pair<const char*, std::unique_ptr<Display>>> candidates;
  candidates.emplace_back("window", makeWindowDisplay(window));
  candidates.emplace_back("terminal", makeTerminalDisplay(terminal));
  return std::make_unique<FirstAvailableDisplay>(std::move(candidates));
}

}  // namespace firedemo
