#pragma once
// The native program's side of the frame boundary: show the frame, keep the
// pace, gather the keystrokes, and end the run on the user's request (the
// window closed, SIGTERM or SIGHUP).

#include <functional>

#include "app/pacer.hpp"
#include "demo/driver.hpp"
#include "services/display.hpp"

namespace firedemo {

class Presenter final : public FrameHost {
 public:
  Presenter(Display& display, Pacer pacer, std::function<bool()> endSignalled)
      : display_(display), pacer_(pacer), endSignalled_(std::move(endSignalled)) {}

  bool atFrameBoundary(const Screen& screen, KeystrokeQueue& keys) override {
    display_.present(screen);
    pacer_.waitForNextFrame();
    display_.collectKeys(keys);
    return !display_.endRequested() && !endSignalled_();
  }

 private:
  Display& display_;
  Pacer pacer_;
  std::function<bool()> endSignalled_;
};

}  // namespace firedemo
