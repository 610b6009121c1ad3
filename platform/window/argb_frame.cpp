/*
 * Packs the palette into 256 opaque ARGB values once, so that converting a frame costs one table
 * read per pixel.
 */
#include "platform/window/argb_frame.hpp"

namespace firedemo::window {

ArgbLookup argbLookup(const Palette& palette) {
  const auto wide = widenPalette(palette);
  ArgbLookup out{};
  for (std::size_t i = 0; i < wide.size(); ++i) {
    out[i] = 0xFF000000u | (std::uint32_t{wide[i].red} << 16) | (std::uint32_t{wide[i].green} << 8) |
             std::uint32_t{wide[i].blue};
  }
  return out;
}

void convertToArgb(const Screen::Pixels& pixels, const ArgbLookup& lookup, void* dest, std::size_t pitchBytes) {
  auto* base = static_cast<unsigned char*>(dest);
  for (int y = 0; y < Screen::height; ++y) {
    // The pitch counts bytes, so rows are stepped on a byte pointer: with a pitch of 1536, row 2
    // starts at byte 3072.
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(y) * pitchBytes);
    const ColourIndex* src = pixels.data() + static_cast<std::size_t>(y) * Screen::width;
    for (int x = 0; x < Screen::width; ++x) row[x] = lookup[src[x]];
  }
}

}  // namespace firedemo::window
