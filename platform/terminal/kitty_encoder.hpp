#pragma once
// Frames as kitty graphics: the screen as a palette PNG (its indices and
// the palette's colours, so a frame deflates a third of what 24-bit RGB
// would), sent as one image that each frame replaces in place, centred in
// the text area. The terminal's replies are switched off (q=2). The image
// is a canvas a whole number of cells in size with the picture on it, its
// rows at the final height (stretched for 4:3 as every output stretches
// them) and its columns at 320, which kitty widens by the scale without
// smoothing; the scale is the largest up to the layout's for which such a
// canvas fits in the text area. At scale 1 it is sent as it is shown.

#include <cstdint>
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
    int pictureX = 0, pictureY = 0;       // the picture's corner in it (its rows are 240 x scale)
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
  void writePng(const Screen::Pixels& pixels, const Palette& palette);

  ImageLayout layout_;
  Placement placement_;
  bool full_ = true;
  LastFrame last_;
  // The canvas's distinct rows: one of margin, then the 200 screen rows on
  // it; each image row points at one of them.
  std::vector<std::uint8_t> rows_;
  std::vector<const std::uint8_t*> imageRows_;
  int marginIndex_ = -1;  // the palette index the margins are drawn in
  std::vector<std::uint8_t> png_;
  std::string base64_;
  std::string out_;
};

// The image id the display's pictures use.
inline constexpr int kittyImageId = 1;

}  // namespace firedemo::terminal
