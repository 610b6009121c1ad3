#include "demo/fire_demo.hpp"

#include <cstdio>
#include <cstdlib>

#include "demo/fire.hpp"

namespace firedemo {
namespace {

// A call out of order is a fault of the program, not of its user: it says
// so and stops (a native program gives its terminal back on the way).
[[noreturn]] void misuse(const char* what) {
  std::fprintf(stderr, "firedemo: %s\n", what);
  std::abort();
}

}  // namespace

void FireDemo::start() {
  if (started_) misuse("FireDemo::start called twice");
  started_ = true;
  bar_ = setUpMessageBar();
  machine_.screen.setScreenMode(13);
  for (std::int16_t x = 1; x <= 320; ++x) machine_.screen.plot(x, 199, fuelColour);  // x = 320 draws nothing
  machine_.random.seedRandom(static_cast<double>(machine_.clock.secondsSinceMidnight()));
}

bool FireDemo::frame() {
  if (end_ != DemoEnd::running) return false;
  if (!started_) misuse("FireDemo::frame called before start");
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

}  // namespace firedemo
