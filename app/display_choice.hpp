#pragma once
// Picks the display from the user's choice: a named one, or the first of the
// window and the terminal that can show the screen.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.hpp"
#include "services/display.hpp"

namespace firedemo {

struct DisplayContext {
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
};

std::unique_ptr<Display> makeDisplay(DisplayChoice choice, const DisplayContext& context);

// Tries each candidate in turn at openMode; the first that opens is the
// display from then on. When none opens, the reasons of all are given.
class FirstAvailableDisplay final : public Display {
 public:
  explicit FirstAvailableDisplay(std::vector<std::pair<const char*, std::unique_ptr<Display>>> candidates)
      : candidates_(std::move(candidates)) {}

  bool openMode(std::string& whyNot) override;
  void present(const Screen& screen) override { chosen_->present(screen); }
  void collectKeys(KeystrokeQueue& buffer) override { chosen_->collectKeys(buffer); }
  bool endRequested() override { return chosen_ != nullptr && chosen_->endRequested(); }
  void restore() override {
    if (chosen_ != nullptr) chosen_->restore();
  }

 private:
  std::vector<std::pair<const char*, std::unique_ptr<Display>>> candidates_;
  Display* chosen_ = nullptr;
};

}  // namespace firedemo
