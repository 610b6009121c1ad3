/*
 * Presents a frame without copying its pixels: pixels_ points into the screen itself, which must
 * outlive its use, while the palette is packed anew.
 */
#include "platform/web/page_display.hpp"

#include "services/screen/palette.hpp"

namespace firedemo::web {

void PageDisplay::present(const Screen& screen) {
  pixels_ = screen.pixels().data();
  const auto wide = widenPalette(screen.palette());
  for (std::size_t i = 0; i < wide.size(); ++i)
    palette_[i] = wide[i].red | (wide[i].green << 8) | (wide[i].blue << 16) | (0xFFu << 24);
}

void PageDisplay::collectKeys(KeystrokeQueue& buffer) {
  while (const auto k = typed_.pop()) buffer.push(*k);
}

}  // namespace firedemo::web
