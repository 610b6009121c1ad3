#pragma once
// Frames as sixel images: the palette's colours a frame uses as colour
// registers (the palette index is the register), run-length encoded, at a
// whole-number scale (rows repeated for the 4:3 aspect), on a cell corner
// near the centre of the text area.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/picture_encoder.hpp"
#include "platform/terminal/terminal_graphics.hpp"

namespace firedemo::terminal {

class SixelEncoder final : public PictureEncoder {
 public:
  // The layout must have a scale of at least 1.
  explicit SixelEncoder(const ImageLayout& layout);

  const std::string& encode(const Screen::Pixels& pixels, const Palette& palette) override;
  void redrawAll() override {
    full_ = true;
    last_.forget();
  }

  const ImageLayout& layout() const { return layout_; }

 private:
  void encodeBand(const Screen::Pixels& pixels, int firstRow);

  ImageLayout layout_;
  bool full_ = true;
  LastFrame last_;
  // For the band being encoded: each register's six bits per screen column,
  // the registers it uses and the last column each is in.
  std::vector<std::uint8_t> bits_;
  std::array<std::int16_t, 256> firstColumn_{};
  std::array<std::int16_t, 256> lastColumn_{};
  std::vector<std::uint8_t> bandRegisters_;
  std::string out_;
};

// A component 0-255 as sixel's percentage 0-100, to the nearest.
inline int sixelPercent(std::uint8_t c) { return (c * 100 + 127) / 255; }

}  // namespace firedemo::terminal
