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

namespace firedemo::capture::testing {

struct DecodedVideo {
  std::string container;    // the demuxer's name
  std::string codec;        // the stream's codec
  std::string pixelFormat;  // as coded
  int width = 0, height = 0;
  int rateNumerator = 0, rateDenominator = 1;  // the stream's average frame rate
  double seconds = 0;                          // the container's duration
  std::string matrix, primaries, transfer, range, chromaSite;  // the colour signalling
  long frameCount = 0;  // frames decoded
  // Every decoded frame as 8-bit RGB, row-major, converted back by the
  // signalled matrix and range.
  std::vector<std::vector<std::uint8_t>> frames;
  // The luma plane of every frame as coded (Y'CbCr formats only).
  std::vector<std::vector<std::uint8_t>> luma;
};

// Reads a video file with libavformat and libavcodec, decoding every frame
// (and keeping the pictures only if asked); throws std::runtime_error if
// they reject it.
DecodedVideo decodeVideo(const std::string& path, bool keepPictures = true);

// The peak signal-to-noise ratio of two 8-bit pictures of the same size, in
// dB (infinite when they are equal).
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace firedemo::capture::testing
