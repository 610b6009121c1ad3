#include "app/displays.hpp"

#include <array>
#include <cstdlib>

#include "app/display_choice.hpp"
#include "app/window_icon.hpp"
#include "platform/headless/headless_display.hpp"
#include "platform/terminal/terminal_display.hpp"
#include "platform/terminal/terminal_graphics.hpp"
#include "platform/terminal/terminal_keys.hpp"
#include "platform/window/window_display.hpp"

namespace firedemo {
namespace {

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

std::unique_ptr<Display> makeWindow(const DisplayEnvironment& env, const Settings& settings) {
  // Started by xscreensaver: its window, over X, with no keys.
  if (!env.variables.screensaverWindow.empty()) {
    if (const auto id = parseXWindowId(env.variables.screensaverWindow))
      return window::makeWindowDisplay(
          {.drivers = {"x11"}, .foreignWindow = *id, .scaling = settings.windowScaling, .environment = env.variables});
    return std::make_unique<RefusedDisplay>("XSCREENSAVER_WINDOW='" + env.variables.screensaverWindow + "' names no X window");
  }
  // Only a window system, never a console's framebuffer; SDL_VIDEODRIVER,
  // when set, is the user's own choice ("" lets SDL pick). In a Wayland
  // session the compositor itself comes first, and X11 (XWayland, when the
  // session has it) when that fails.
  window::WindowOptions options;
  options.icon = windowIconPixels();
  options.iconSize = windowIconSize;
  options.scaling = settings.windowScaling;
  options.environment = env.variables;
  if (!env.variables.videoDriver.empty()) {
    options.drivers.push_back("");
  } else {
    if (!env.variables.waylandDisplay.empty()) options.drivers.push_back("wayland");
    if (!env.variables.x11Display.empty()) options.drivers.push_back("x11");
  }
  return window::makeWindowDisplay(options);
}

bool screensaverWindowGiven(const DisplayEnvironment& env) { return !env.variables.screensaverWindow.empty(); }

std::unique_ptr<Display> makeTerminal(const DisplayEnvironment& env, const Settings& settings) {
  // A terminal that would show escape sequences as text is not drawn on.
  const std::string refused = terminal::whyNotDrawnOn(orNull(env.variables.term));
  if (!refused.empty()) return std::make_unique<RefusedDisplay>(refused);
  return terminal::makeTerminalDisplay(
      {.readKeys = env.inputIsTerminal, .environment = env.variables, .graphics = settings.terminalGraphics});
}

// No picture: redirected input is the keys, or the terminal on standard
// input is read on its own in raw mode.
std::unique_ptr<Display> makeNone(const DisplayEnvironment& env, const Settings&) {
  if (!env.inputIsTerminal) return std::make_unique<headless::HeadlessDisplay>();
  return terminal::makeTerminalKeysDisplay(0);
}

constexpr std::array rows{
    DisplayRow{.name = "window",
               .summary = "a desktop window",
               .make = makeWindow,
               .automatic = true,
               .claims = screensaverWindowGiven,
               .keys = KeySource::ownUnlessRedirected,
               .terminalAtEnd = TerminalAtEnd::cleared},
    DisplayRow{.name = "terminal",
               .summary = "the terminal on standard output",
               .make = makeTerminal,
               .automatic = true,
               .claims = nullptr,
               .keys = KeySource::inputUnlessTerminal,
               .terminalAtEnd = TerminalAtEnd::asRestored},
    DisplayRow{.name = "none",
               .summary = "no display, for tests and recordings; a terminal on standard input still gives the keys",
               .make = makeNone,
               .automatic = false,
               .claims = nullptr,
               .keys = KeySource::inputUnlessTerminal,
               .terminalAtEnd = TerminalAtEnd::asRestored},
};

}  // namespace

std::span<const DisplayRow> displays() { return rows; }

const DisplayRow* findDisplay(std::string_view name) {
  for (const DisplayRow& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

std::string displayNames() {
  std::string names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) names += i + 1 == rows.size() ? " or " : ", ";
    names += rows[i].name;
  }
  return names;
}

bool keysFromInput(const DisplayRow& row, const DisplayEnvironment& env) {
  // Redirected standard input is read as the keys, whichever display opens,
  // with one exception: a window has a keyboard of its own, and a program
  // started from a desktop launcher gets the null device as input, which
  // would end the demo after its first frame; a window that opened reads its
  // own keys then.
  const bool redirected = !env.inputIsTerminal;
  switch (row.keys) {
    case KeySource::inputUnlessTerminal: return redirected;
    case KeySource::ownUnlessRedirected:
      return redirected && !env.inputIsNullDevice && env.variables.screensaverWindow.empty();
  }
  return false;
}

}  // namespace firedemo
