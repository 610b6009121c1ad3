#pragma once
// A display with no device: it always shows the mode, keeps the last
// presented frame and gives the keystrokes it is handed.

#include <vector>

#include "services/input/keystroke.hpp"
#include "services/display.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::headless {

class HeadlessDisplay final : public Display {
 public:
  bool openMode(std::string&) override {
    opened_ = true;
    return true;
  }
  void present(const Screen& screen) override {
    lastFrame_ = screen.pixels();
    palette_ = screen.palette();
    ++presented_;
  }
  void collectKeys(KeystrokeQueue& buffer) override {
    for (const Keystroke k : pending_) buffer.push(k);
    pending_.clear();
  }
  void restore() override { restored_ = opened_; }

  // Keystrokes to hand over at the next collectKeys.
  void type(Keystroke k) { pending_.push_back(k); }

  bool opened() const { return opened_; }
  bool restored() const { return restored_; }
  long presentedFrames() const { return presented_; }
  const Screen::Pixels& lastFrame() const { return lastFrame_; }
  const Palette& lastPalette() const { return palette_; }

 private:
  bool opened_ = false;
  bool restored_ = false;
  long presented_ = 0;
  Screen::Pixels lastFrame_{};
  Palette palette_{};
  std::vector<Keystroke> pending_;
};

}  // namespace firedemo::headless
