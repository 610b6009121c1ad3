#pragma once
// The one place where the program decides how it shows itself: the display
// named by FIREDEMO_DISPLAY, or the first of those the automatic choice
// tries that can show the screen (app/displays.hpp), with where its keys
// come from and what the terminal on standard output is left as at the end.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/displays.hpp"
#include "services/display.hpp"
#include "services/runtime/run_program.hpp"

namespace firedemo {

// The display chosen from its candidates: the first whose openMode succeeds
// is the display from then on; when none opens, the reasons of all are given,
// with how to choose another. A candidate marked `clearTerminalAtEnd` leaves
// the terminal on standard output cleared with the cursor at the top left
// when it is put back; one marked `keysFromInput` takes its keys from
// redirected standard input, one byte a poll, rather than from the display.
class ChosenDisplay final : public Display {
 public:
  struct Candidate {
    std::string_view name;
    std::unique_ptr<Display> display;
    bool clearTerminalAtEnd = false;
    bool keysFromInput = false;
  };
  // `console`: where a terminal left cleared at the end is cleared (null:
  // nowhere).
  explicit ChosenDisplay(std::vector<Candidate> candidates, Console* console = nullptr)
      : candidates_(std::move(candidates)), console_(console) {}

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
  Console* console_;
  Candidate* chosen_ = nullptr;
};

// The candidates for the choice: the row named (null: the automatic choice,
// the rows it tries in their order, or the one row the environment claims),
// each made from the environment and the settings. The host's console
// clears the terminal after a display that leaves it cleared.
std::unique_ptr<ChosenDisplay> chooseDisplay(const DisplayRow* named, const DisplayEnvironment& environment,
                                             const Settings& settings = {}, Console* console = nullptr);

// An X window id as xscreensaver writes it, in hexadecimal after 0x or in
// decimal; nullopt for anything else, 0 included.
std::optional<unsigned long> parseXWindowId(std::string_view text);

}  // namespace firedemo
