#pragma once
// Frames as sixel images: the palette's colours a frame uses as colour
// registers (the palette index is the register), run-length encoded, at a
// whole-number scale (rows stretched for the 4:3 aspect), on a cell corner
// near the centre of the text area. The image covers whole cells: the
// picture at its top left, black to the right and below to the cells' ends,
// so no terminal fills the rest of a cell the image reaches into with a
// background of its own.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/picture_encoder.hpp"
#include "platform/terminal/terminal_graphics.hpp"

namespace firedemo::terminal {

class SixelEncoder final : public PictureEncoder {
 public:
  // The layout must have a scale of at least 1; `cell` is the size of the
  // cells it is laid out on. The image stays within `maxWidth` x `maxHeight`
  // (0: no bound), the largest the terminal takes: where whole cells would
  // pass that, it is the picture alone.
  SixelEncoder(const ImageLayout& layout, CellPixels cell, int maxWidth = 0, int maxHeight = 0);

  const std::string& encode(const Screen::Pixels& pixels, const Palette& palette) override;
  void redrawAll() override {
    full_ = true;
    last_.forget();
  }

  const ImageLayout& layout() const { return layout_; }
  // The image sent: the picture and the black to the ends of its cells.
  int imageWidth() const { return imageWidth_; }
  int imageHeight() const { return imageHeight_; }

 private:
  void encodeBand(const Screen::Pixels& pixels, int firstRow, int margin);

  ImageLayout layout_;
  int imageWidth_, imageHeight_;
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
