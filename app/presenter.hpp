#pragma once
// The native program's side of the frame boundary: show the frame, keep the
// pace, gather the keystrokes, and end the run on the user's request (the
// window closed, SIGTERM or SIGHUP). The wait for the pace ends early at an
// end signal; keys are read after it, at the frame boundary, as ever.

#include "common/pacer.hpp"
#include "demo/driver.hpp"
#include "platform/posix/signals.hpp"
#include "services/display.hpp"

namespace firedemo {

class Presenter final : public FrameHost {
 public:
  Presenter(Display& display, Pacer pacer) : display_(display), pacer_(pacer) {}

  bool atFrameBoundary(const Screen& screen, KeystrokeQueue& keys) override {
    display_.present(screen);
    if (pacer_.paced()) posix::sleepUntil(pacer_.nextFrameStart(Pacer::Clock::now()));
    display_.collectKeys(keys);
    return !display_.endRequested() && posix::EndSignals::received() == 0;
  }

 private:
  Display& display_;
  Pacer pacer_;
};

}  // namespace firedemo
