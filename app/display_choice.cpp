#include "app/display_choice.hpp"

#include <charconv>
#include <cstdlib>
#include <unistd.h>

#include "app/window_icon.hpp"
#include "platform/headless/headless_display.hpp"
#include "platform/posix/console.hpp"
#include "platform/posix/signals.hpp"
#include "platform/terminal/terminal_display.hpp"
#include "platform/terminal/terminal_keys.hpp"
#include "platform/window/window_display.hpp"

namespace firedemo {
namespace {

constexpr char clearTerminal[] = "\x1b[2J\x1b[H";  // clear, cursor to the top left

std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// A display that cannot open, for a reason known before it is tried.
class RefusedDisplay final : public Display {
 public:
  explicit RefusedDisplay(std::string reason) : reason_(std::move(reason)) {}
  bool openMode(std::string& whyNot) override {
    whyNot = reason_;
    return false;
  }
  void present(const Screen&) override {}
  void collectKeys(KeystrokeQueue&) override {}
  void restore() override {}

 private:
  std::string reason_;
};

// The window that xscreensaver gave the program, over X; no keys at all.
std::unique_ptr<ChosenDisplay> screensaverDisplay(const std::string& windowId, bool outputIsTerminal) {
  std::vector<ChosenDisplay::Candidate> candidates;
  if (const auto id = parseXWindowId(windowId)) {
    const window::WindowOptions options{.drivers = {"x11"}, .foreignWindow = *id};
    candidates.push_back({"window", window::makeWindowDisplay(options), outputIsTerminal, false});
  } else {
    candidates.push_back(
        {"window", std::make_unique<RefusedDisplay>("XSCREENSAVER_WINDOW='" + windowId + "' names no X window"),
         false, false});
  }
  return std::make_unique<ChosenDisplay>(std::move(candidates));
}

}  // namespace

DisplayEnvironment DisplayEnvironment::ofThisProcess(bool inputIsTerminal, bool outputIsTerminal) {
  return {.inputIsTerminal = inputIsTerminal,
          .outputIsTerminal = outputIsTerminal,
          .inputIsNullDevice = posix::standardInputIsNullDevice(),
          .x11Display = variable("DISPLAY"),
          .waylandDisplay = variable("WAYLAND_DISPLAY"),
          .videoDriverChosen = !variable("SDL_VIDEODRIVER").empty(),
          .screensaverWindow = variable("XSCREENSAVER_WINDOW"),
          .terminalType = std::getenv("TERM") != nullptr ? std::optional<std::string>(std::getenv("TERM")) : std::nullopt};
}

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

bool ChosenDisplay::openMode(std::string& whyNot) {
  if (chosen_ != nullptr) return true;
  std::string reasons;
  for (Candidate& c : candidates_) {
    std::string why;
    if (c.display->openMode(why)) {
      chosen_ = &c;
      return true;
    }
    if (candidates_.size() == 1) {
      reasons = why;
      break;
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += std::string(c.name) + ": " + why;
  }
  if (candidates_.size() != 1) reasons = "no display can show the screen (" + reasons + ")";
  whyNot = reasons + "; set FIREDEMO_DISPLAY to window, terminal or none";
  return false;
}

void ChosenDisplay::restore() {
  if (chosen_ == nullptr) return;
  chosen_->display->restore();
  if (chosen_->clearTerminalAtEnd) posix::writeAll(1, clearTerminal);
}

std::unique_ptr<ChosenDisplay> chooseDisplay(DisplayChoice choice, const DisplayEnvironment& env,
                                             terminal::TerminalGraphics terminalGraphics) {
  if (!env.screensaverWindow.empty() && (choice == DisplayChoice::automatic || choice == DisplayChoice::window))
    return screensaverDisplay(env.screensaverWindow, env.outputIsTerminal);
  // Only a window system, never a console's framebuffer; SDL_VIDEODRIVER,
  // when set, is the user's own choice ("" lets SDL pick). In a Wayland
  // session the compositor itself comes first, and X11 (XWayland, when the
  // session has it) when that fails.
  window::WindowOptions windowOptions;
  windowOptions.icon = windowIconPixels();
  windowOptions.iconSize = windowIconSize;
  if (env.videoDriverChosen) {
    windowOptions.drivers.push_back("");
  } else {
    if (!env.waylandDisplay.empty()) windowOptions.drivers.push_back("wayland");
    if (!env.x11Display.empty()) windowOptions.drivers.push_back("x11");
  }
  const terminal::TerminalOptions terminalOptions{.readKeys = env.inputIsTerminal, .graphics = terminalGraphics};
  // Redirected standard input is read as the keys, whichever display opens,
  // with one exception: a window has a keyboard of its own, and a program
  // started from a desktop launcher gets the null device as input, which
  // would end the demo after its first frame; a window that opened reads its
  // own keys then. A terminal on standard input is read by the terminal
  // display, or, with no display, on its own in raw mode.
  const bool redirected = !env.inputIsTerminal;
  const auto window = [&] {
    return ChosenDisplay::Candidate{"window", window::makeWindowDisplay(windowOptions), env.outputIsTerminal,
                                    redirected && !env.inputIsNullDevice};
  };
  // A terminal that would show escape sequences as text is not drawn on.
  const std::string terminalRefused = terminal::whyNotDrawnOn(env.terminalType ? env.terminalType->c_str() : nullptr);
  const auto terminal = [&] {
    if (!terminalRefused.empty()) {
      return ChosenDisplay::Candidate{"terminal", std::make_unique<RefusedDisplay>(terminalRefused), false, redirected};
    }
    return ChosenDisplay::Candidate{"terminal", terminal::makeTerminalDisplay(terminalOptions), false, redirected};
  };
  const auto none = [&] {
    std::unique_ptr<Display> display;
    if (redirected) {
      display = std::make_unique<headless::HeadlessDisplay>();
    } else {
      display = terminal::makeTerminalKeysDisplay(STDIN_FILENO);
    }
    return ChosenDisplay::Candidate{"none", std::move(display), false, redirected};
  };

  std::vector<ChosenDisplay::Candidate> candidates;
  switch (choice) {
    case DisplayChoice::none: candidates.push_back(none()); break;
    case DisplayChoice::window: candidates.push_back(window()); break;
    case DisplayChoice::terminal: candidates.push_back(terminal()); break;
    case DisplayChoice::automatic:
      candidates.push_back(window());
      candidates.push_back(terminal());
      break;
  }
  return std::make_unique<ChosenDisplay>(std::move(candidates));
}

}  // namespace firedemo
