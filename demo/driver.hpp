#pragma once
// The demo's set-up and frame loop.

#include "services/input/clock.hpp"
#include "services/input/keyboard.hpp"
#include "services/input/random.hpp"
#include "services/screen/screen.hpp"

namespace firedemo {

// The services the demo draws and reads through, owned by the program.
struct Machine {
  Screen& screen;
  Random& random;
  Clock& clock;
  Keyboard& keyboard;
};

// Set-up, then frames until a key poll yields a single space.
void runDemo(Machine& machine);

}  // namespace firedemo
