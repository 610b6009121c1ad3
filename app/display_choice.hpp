#pragma once
// The one place where the program decides how it shows itself: which display
// (a named one, or the first of the window and the terminal that can show
// the screen), where its keys come from, and what the terminal on standard
// output is left as at the end.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.hpp"
#include "services/display.hpp"

namespace firedemo {

// What the process was started with, read once.
struct DisplayEnvironment {
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  bool inputIsNullDevice = false;  // as a desktop launcher starts a program
  std::string x11Display;          // DISPLAY, "" when unset
  std::string waylandDisplay;      // WAYLAND_DISPLAY, "" when unset
  bool videoDriverChosen = false;  // SDL_VIDEODRIVER set: the user's own choice of window system
  std::string screensaverWindow;   // XSCREENSAVER_WINDOW, "" when unset
  std::optional<std::string> terminalType;  // TERM, nullopt when unset

  static DisplayEnvironment ofThisProcess(bool inputIsTerminal, bool outputIsTerminal);
  bool hasWindowSystem() const { return videoDriverChosen || !x11Display.empty() || !waylandDisplay.empty(); }
};

// The display chosen from its candidates: the first whose openMode succeeds
// is the display from then on; when none opens, the reasons of all are given,
// with how to choose another. A candidate marked `clearTerminalAtEnd` leaves
// the terminal on standard output cleared with the cursor at the top left
// when it is put back; one marked `keysFromInput` takes its keys from
// redirected standard input, one byte a poll, rather than from the display.
class ChosenDisplay final : public Display {
 public:
  struct Candidate {
    const char* name;
    std::unique_ptr<Display> display;
    bool clearTerminalAtEnd = false;
    bool keysFromInput = false;
  };
  explicit ChosenDisplay(std::vector<Candidate> candidates) : candidates_(std::move(candidates)) {}

  // Whether the display that opened takes its keys from redirected standard
  // input; false before openMode succeeded.
  bool keysFromInput() const { return chosen_ != nullptr && chosen_->keysFromInput; }

  bool openMode(std::string& whyNot) override;
  void present(const Screen& screen) override { chosen_->display->present(screen); }
  void collectKeys(KeystrokeQueue& buffer) override { chosen_->display->collectKeys(buffer); }
  bool endRequested() override { return chosen_ != nullptr && chosen_->display->endRequested(); }
  std::string failure() const override { return chosen_ != nullptr ? chosen_->display->failure() : std::string(); }
  void restore() override;

 private:
  std::vector<Candidate> candidates_;
  Candidate* chosen_ = nullptr;
};

// The candidates for the choice, each with where its keys come from. Started
// by xscreensaver (XSCREENSAVER_WINDOW set) with FIREDEMO_DISPLAY unset or
// window, the one candidate is the window display drawing into that window,
// reading no keys.
std::unique_ptr<ChosenDisplay> chooseDisplay(
    DisplayChoice choice, const DisplayEnvironment& environment,
    terminal::TerminalGraphics terminalGraphics = terminal::TerminalGraphics::automatic);

// An X window id as xscreensaver writes it, in hexadecimal after 0x or in
// decimal; nullopt for anything else, 0 included.
std::optional<unsigned long> parseXWindowId(std::string_view text);

}  // namespace firedemo
