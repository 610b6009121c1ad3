#pragma once
// The demo run headless from a fixed seed, for the benchmarks: a warmed-up
// demo to time frames on, and one recorded message cycle of its frames for
// the displays to work on.

#include <cstdint>
#include <vector>

#include "demo/fire.hpp"
#include "demo/message_bar.hpp"
#include "platform/headless/headless_display.hpp"
#include "services/input/random.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::bench {

inline constexpr int warmUpFrames = 200;
inline constexpr int recordedFrameCount = 199;  // one message cycle

// The demo's set-up and its first frames, without the key poll, so that the
// flames and the bar are in their steady state.
struct WarmDemo {
  HeadlessDisplay display;
  Screen screen{display};
  Random random;
  MessageBar bar = setUpMessageBar();

  WarmDemo() {
    screen.setScreenMode(13);
    for (std::int16_t x = 1; x <= 320; ++x) screen.plot(x, 199, fuelColour);
    random.seedRandom(43200.0);  // noon: every run measures the same frames
    for (int i = 0; i < warmUpFrames; ++i) frame();
  }

  void frame() {
    fireFrame(screen, random);
    messageBarFrame(screen, bar);
  }
};

// The frames that follow the warm-up, made once.
inline const std::vector<Screen::Pixels>& recordedFrames() {
  static const std::vector<Screen::Pixels> frames = [] {
    WarmDemo demo;
    std::vector<Screen::Pixels> out;
    out.reserve(recordedFrameCount);
    for (int i = 0; i < recordedFrameCount; ++i) {
      demo.frame();
      out.push_back(demo.screen.pixels());
    }
    return out;
  }();
  return frames;
}

}  // namespace firedemo::bench
