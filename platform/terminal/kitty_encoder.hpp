#pragma once
// Frames as kitty graphics: the screen as 24-bit RGB at a whole-number
// scale (rows repeated for the 4:3 aspect), compressed with zlib, sent as
// one image that each frame replaces in place, centred in the text area.
// The terminal's replies are switched off (q=2).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/picture_encoder.hpp"
#include "platform/terminal/terminal_graphics.hpp"

namespace firedemo::terminal {

class KittyEncoder final : public PictureEncoder {
 public:
  // The layout must have a scale of at least 1.
  explicit KittyEncoder(const ImageLayout& layout);
  ~KittyEncoder() override;
  KittyEncoder(const KittyEncoder&) = delete;
  KittyEncoder& operator=(const KittyEncoder&) = delete;

  const std::string& encode(const Screen::Pixels& pixels, const Palette& palette) override;
  void redrawAll() override {
    full_ = true;
    last_.forget();
  }
  std::string_view removalBytes() const override;

  const ImageLayout& layout() const { return layout_; }
  // The RGB pixels of the last image, row-major.
  const std::vector<std::uint8_t>& rgb() const { return rgb_; }

 private:
  struct Deflate;

  ImageLayout layout_;
  bool full_ = true;
  LastFrame last_;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> compressed_;
  std::unique_ptr<Deflate> deflate_;
  std::string out_;
};

// The image id the display's pictures use.
inline constexpr int kittyImageId = 1;

}  // namespace firedemo::terminal
