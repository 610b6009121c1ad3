#pragma once
// The demo run headless, frame by frame, for tests of what the terminal
// display makes of real frames.

#include <cstdint>

#include "demo/fire.hpp"
#include "demo/message_bar.hpp"
#include "platform/headless/headless_display.hpp"
#include "services/input/random.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::testing {

struct DemoFrames {
  HeadlessDisplay display;
  Screen screen{display};
  Random random;
  MessageBar bar = setUpMessageBar();

  explicit DemoFrames(int warmUpFrames = 0) {
    screen.setScreenMode(13);
    for (std::int16_t x = 1; x <= 320; ++x) screen.plot(x, 199, fuelColour);
    random.seedRandom(43200.0);  // a fixed seed: the same frames every run
    for (int i = 0; i < warmUpFrames; ++i) next();
  }

  void next() {
    fireFrame(screen, random);
    messageBarFrame(screen, bar);
  }
};

}  // namespace firedemo::testing
