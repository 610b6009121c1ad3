#pragma once
// The raw outputs: screen frames as their 64,000 palette indices and the
// palette as 768 bytes.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "services/screen/screen.hpp"

namespace firedemo::capture {

// The pixels, row-major, one byte each; nothing else.
inline std::span<const std::uint8_t> rawFrameBytes(const Screen::Pixels& pixels) { return pixels; }

// Red, green, blue (0-63) of entries 0 to 255.
std::array<std::uint8_t, 768> paletteBytes(const Palette& palette);

// "frame_00042.raw" for frame 42 (1-based); wider past 99999. With another
// extension: "frame_00042.png".
std::string frameFileName(long frameNumber, const char* extension = "raw");

}  // namespace firedemo::capture
