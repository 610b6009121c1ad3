/*
 * Flattens a palette into red, green, blue triplets and builds numbered file names for frames.
 */
#include "app/capture/raw_writer.hpp"

#include <cstdio>

namespace firedemo::capture {

std::array<std::uint8_t, 768> paletteBytes(const Palette& palette) {
  std::array<std::uint8_t, 768> bytes{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    bytes[3 * i] = palette[i].red;
    bytes[3 * i + 1] = palette[i].green;
    bytes[3 * i + 2] = palette[i].blue;
  }
  return bytes;
}

std::string frameFileName(long frameNumber, const char* extension) {
  char name[40];
  // Even a 20-character number fits the 40 bytes, since at most three characters of the extension
  // are kept.
  std::snprintf(name, sizeof name, "frame_%05ld.%.3s", frameNumber, extension);
  return name;
}

}  // namespace firedemo::capture
