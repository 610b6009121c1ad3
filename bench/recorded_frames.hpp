#pragma once
// One recorded message cycle of demo frames, after a warm-up, for the
// displays' benchmarks to work on.

#include <vector>

#include "tests/support/headless_demo.hpp"

namespace firedemo::bench {

inline constexpr int warmUpFrames = 200;
inline constexpr int recordedFrameCount = 199;  // one message cycle

// The frames that follow the warm-up, made once.
inline const std::vector<Screen::Pixels>& recordedFrames() {
  static const std::vector<Screen::Pixels> frames = [] {
    testing::HeadlessDemo demo(warmUpFrames);
    std::vector<Screen::Pixels> out;
    out.reserve(recordedFrameCount);
    for (int i = 0; i < recordedFrameCount; ++i) {
      demo.next();
      out.push_back(demo.screen().pixels());
    }
    return out;
  }();
  return frames;
}

}  // namespace firedemo::bench
