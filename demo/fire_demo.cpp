#include "demo/fire_demo.hpp"

#include "demo/fire.hpp"

namespace firedemo {

void FireDemo::start() {
  if (started_) return;
  started_ = true;
  bar_ = setUpMessageBar();
  machine_.screen.setScreenMode(13);
  for (std::int16_t x = 1; x <= 320; ++x) machine_.screen.plot(x, 199, fuelColour);  // x = 320 draws nothing
  machine_.random.seedRandom(static_cast<double>(machine_.clock.secondsSinceMidnight()));
}

bool FireDemo::frame() {
  if (end_ != DemoEnd::running) return false;
  if (!started_) start();
  fireFrame(machine_.screen, machine_.random);
  messageBarFrame(machine_.screen, bar_);
  ++frames_;
  // The frame boundary.
  if (!host_.atFrameBoundary(machine_.screen, machine_.keyboard.buffer())) {
    end_ = DemoEnd::host;
    return false;
  }
  const Text key = machine_.keyboard.pollKey();
  switch (machine_.keyboard.input()) {
    case Keyboard::Input::ended: end_ = DemoEnd::inputEnded; return false;
    case Keyboard::Input::failed: end_ = DemoEnd::inputFailed; return false;
    case Keyboard::Input::open: break;
  }
  if (compareStrings(key, " ") == 0) {
    end_ = DemoEnd::spaceBar;
    return false;
  }
  return true;
}

void runDemo(FireDemo& demo) {
  demo.start();
  while (demo.frame()) {
  }
}

}  // namespace firedemo
