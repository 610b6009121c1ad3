#pragma once
// The native program's side of the frame boundary: show the frame, keep the
// pace, gather the keystrokes, and end the run on the user's request (the
// window closed, or the host asked to end: SIGTERM or SIGHUP on POSIX). The
// wait for the pace ends early at a request to end; keys are read after it,
// at the frame boundary, as ever.

#include "common/pacer.hpp"
#include "demo/fire_demo.hpp"
#include "services/display.hpp"
#include "services/runtime/host.hpp"

namespace firedemo {

class Presenter final : public FrameHost {
 public:
  Presenter(Display& display, Pacer pacer, Host& host) : display_(display), pacer_(pacer), host_(host) {}

  bool atFrameBoundary(const Screen& screen, KeystrokeQueue& keys) override {
    display_.present(screen);
    if (pacer_.paced()) host_.sleepUntil(pacer_.nextFrameStart(Pacer::SteadyClock::now()));
    display_.collectKeys(keys);
    return !display_.endRequested() && !host_.endRequested();
  }

 private:
  Display& display_;
  Pacer pacer_;
  Host& host_;
};

}  // namespace firedemo
