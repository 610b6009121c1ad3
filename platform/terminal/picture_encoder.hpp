#pragma once
// What the terminal display draws each frame with: half blocks, kitty
// graphics or sixel.

#include <array>
#include <string>
#include <string_view>

#include "services/screen/palette.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::terminal {

class PictureEncoder {
 public:
  virtual ~PictureEncoder() = default;

  // The bytes of the next frame; empty when nothing on the terminal changes.
  // Valid until the next call.
  virtual const std::string& encode(const Screen::Pixels& pixels, const Palette& palette) = 0;

  // The next frame is drawn whole (the terminal's contents are unknown).
  virtual void redrawAll() = 0;

  // What takes the picture off the terminal before it is cleared (kitty's
  // images live apart from the text); empty when clearing is enough.
  virtual std::string_view removalBytes() const { return {}; }

  // What ends a frame cut short between two of its sequences (kitty's image
  // data sent in chunks); empty when nothing needs ending.
  virtual std::string_view cutFrameBytes() const { return {}; }
};

// The last frame an image encoder drew, so an unchanged one is not sent again.
class LastFrame {
 public:
  // True when pixels and palette are what the last call saw; remembers them.
  bool same(const Screen::Pixels& pixels, const Palette& palette) {
    const bool same = known_ && pixels == pixels_ && palette == palette_;
    pixels_ = pixels;
    palette_ = palette;
    known_ = true;
    return same;
  }
  void forget() { known_ = false; }

 private:
  Screen::Pixels pixels_{};
  Palette palette_{};
  bool known_ = false;
};

// Before the first image of a layout: attributes off and the text area
// cleared to the demo's black, so the margins around the image are black:
// 24-bit black, which every terminal that shows these images has and no
// colour scheme changes (an indexed black, 16, is often redefined).
inline constexpr std::string_view clearToBlack = "\x1b[0m\x1b[48;2;0;0;0m\x1b[2J";

// n in decimal.
void appendNumber(std::string& out, int n);

// The palette index an image's black margins are drawn in: one whose colour
// is black, else one `used` leaves out (`blacken` set: its colour is then
// to be black), else the darkest.
int marginIndex(const std::array<bool, 256>& used, const std::array<Rgb8, 256>& colours, bool& blacken);

// The start of an image frame: a synchronized update, the text area cleared
// to black when `clearFirst` (which is then reset), and the cursor at the
// image's first cell (0-based row and column).
void beginImage(std::string& out, bool& clearFirst, int row, int column);

}  // namespace firedemo::terminal
