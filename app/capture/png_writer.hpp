#pragma once
// The screen as an 8-bit palette PNG, optionally enlarged and stretched to
// the 4:3 shape a VGA monitor gave the screen's picture.

#include <cstdint>
#include <vector>

#include "app/capture/byte_sink.hpp"
#include "app/capture/enlargement.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::capture {

// The whole PNG file. Its only chunks are IHDR, PLTE (all 256 colours,
// widened by widenPalette), the sRGB intent, IDAT and IEND: no time stamp,
// so the same screen always gives the same bytes. Throws EncodeError.
std::vector<std::uint8_t> encodePng(const Screen::Pixels& pixels, const Palette& palette, Enlargement size);

}  // namespace firedemo::capture
