#pragma once
// The page's display: it always shows the mode; a presented frame is the
// screen's own pixels and the palette widened to 8-bit RGBA, as the page's
// canvas takes them, and the keys are those the page typed.

#include <array>
#include <cstdint>
#include <string>

#include "services/display.hpp"
#include "services/input/keystroke.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::web {

class PageDisplay final : public Display {
 public:
  bool openMode(std::string&) override { return true; }
  void present(const Screen& screen) override;
  void collectKeys(KeystrokeQueue& buffer) override;
  void restore() override {}

  // A keystroke typed on the page; dropped when 15 already wait, as the PC
  // keyboard buffer drops them.
  void type(Keystroke k) { typed_.push(k); }

  const std::uint8_t* pixels() const { return pixels_; }
  // Entry i as bytes red, green, blue, 255: ImageData's order.
  const std::array<std::uint32_t, 256>& palette() const { return palette_; }

 private:
  const std::uint8_t* pixels_ = nullptr;
  std::array<std::uint32_t, 256> palette_{};
  KeystrokeQueue typed_;
};

}  // namespace firedemo::web
