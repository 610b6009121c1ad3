/*
 * Sets up, then loops without returning until a single space is polled; the poll follows the
 * drawing, so at least one frame is drawn.
 */
#include "demo/driver.hpp"

#include "demo/fire.hpp"
#include "demo/message_bar.hpp"

namespace firedemo {

void runDemo(Machine& m) {
  MessageBar bar = setUpMessageBar();
  m.screen.setScreenMode(13);
  for (std::int16_t x = 1; x <= 320; ++x) m.screen.plot(x, 199, fuelColour);  // x = 320 draws nothing
  m.random.seedRandom(static_cast<double>(m.clock.secondsSinceMidnight()));
  for (;;) {
    fireFrame(m.screen, m.random);
    messageBarFrame(m.screen, bar);
    if (compareStrings(m.keyboard.pollKey(), " ") == 0) return;
  }
}

}  // namespace firedemo
