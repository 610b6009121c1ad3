#pragma once
// Reading the outputs back with libpng's and giflib's own decoders.

#include <cstdint>
#include <string>
#include <vector>

#include "services/screen/palette.hpp"

namespace firedemo::capture::testing {

std::vector<std::uint8_t> readBytes(const std::string& path);

struct DecodedPng {
  int width = 0, height = 0, bitDepth = 0, colourType = 0;
  std::vector<Rgb8> palette;          // PLTE as stored
  std::vector<std::uint8_t> indices;  // width x height, row-major
  std::vector<std::string> chunks;    // chunk names in file order
};

// Throws std::runtime_error when libpng rejects the file.
DecodedPng decodePng(const std::vector<std::uint8_t>& file);

struct DecodedGif {
  int width = 0, height = 0;
  std::vector<Rgb8> palette;  // the global colour table
  bool loops = false;         // a NETSCAPE2.0 extension with loop count 0
  std::vector<int> delays;    // centiseconds, frame by frame
  std::vector<int> disposals;
  std::vector<int> transparent;  // transparent index, -1 if none
  // The canvas after each frame, each frame drawn over the one before.
  std::vector<std::vector<std::uint8_t>> canvases;
  std::vector<int> frameWidths, frameHeights;
};

// Throws std::runtime_error when giflib rejects the file.
DecodedGif decodeGif(const std::vector<std::uint8_t>& file);

}  // namespace firedemo::capture::testing
