#pragma once
// The video formats and frame rates of --video, apart from the encoder so the
// command line needs no codec library.

#include <numeric>
#include <optional>
#include <string_view>

#include "demo/pace.hpp"

namespace firedemo::capture {

enum class VideoFormat {
  mp4,   // H.264 in MP4, 4:2:0, the index at the front: plays in browsers and on phones
  webm,  // VP9 in WebM, 4:2:0
  mkv,   // FFV1 in Matroska, lossless RGB: for archiving
};

// The format named by a file name's extension (.mp4, .webm, .mkv, in any
// case), or nullopt.
std::optional<VideoFormat> videoFormatForName(std::string_view name);

// Frames a second as a fraction in lowest terms.
struct FrameRate {
  int numerator = defaultFramesPerSecond;
  int denominator = 1;
  friend bool operator==(const FrameRate&, const FrameRate&) = default;
  double value() const { return static_cast<double>(numerator) / denominator; }
};

// hundredths / 100 in lowest terms.
constexpr FrameRate frameRateFromHundredths(int hundredths) {
  const int common = std::gcd(hundredths, 100);
  return {hundredths / common, 100 / common};
}

}  // namespace firedemo::capture
