#pragma once
// Frames as kitty graphics: the screen as 24-bit RGB at a whole-number
// scale (rows repeated for the 4:3 aspect), compressed with zlib, sent as
// one image that each frame replaces in place, centred in the text area.
// The terminal's replies are switched off (q=2). The image is sent at
// 320 x 240 on a black canvas a whole number of cells in size at the scale,
// and kitty scales it (without smoothing), so a frame costs the same at any
// size; the scale is the largest up to the layout's for which such a canvas
// fits in the text area.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/picture_encoder.hpp"
#include "platform/terminal/terminal_graphics.hpp"

namespace firedemo::terminal {

class KittyEncoder final : public PictureEncoder {
 public:
  // Where the image is sent and placed, in the sent image's pixels.
  struct Placement {
    int width = 0, height = 0;            // the sent image
    int pictureX = 0, pictureY = 0;       // the picture's corner in it
    int column = 0, row = 0;              // the cell it is placed at, 0-based
    int offsetX = 0, offsetY = 0;         // pixels into that cell
    int columns = 0, rows = 0;            // the cells kitty scales it to; 0: not scaled
  };

  // The layout (for a text area of columns x rows cells of `cell`) must have
  // a scale of at least 1; the scale used may be smaller (layout()).
  KittyEncoder(const ImageLayout& layout, CellPixels cell, int columns, int rows);
  ~KittyEncoder() override;
  KittyEncoder(const KittyEncoder&) = delete;
  KittyEncoder& operator=(const KittyEncoder&) = delete;

  const std::string& encode(const Screen::Pixels& pixels, const Palette& palette) override;
  void redrawAll() override {
    full_ = true;
    last_.forget();
  }
  std::string_view removalBytes() const override;
  // A last, empty chunk: the image being sent ends, unshown.
  std::string_view cutFrameBytes() const override { return "\x1b_Gq=2,m=0;\x1b\\"; }

  const ImageLayout& layout() const { return layout_; }
  const Placement& placement() const { return placement_; }

 private:
  struct Deflate;

  ImageLayout layout_;
  Placement placement_;
  bool full_ = true;
  LastFrame last_;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> compressed_;
  std::unique_ptr<Deflate> deflate_;
  std::string base64_;
  std::string out_;
};

// The image id the display's pictures use.
inline constexpr int kittyImageId = 1;

}  // namespace firedemo::terminal
