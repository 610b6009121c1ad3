#pragma once
// What the program does at every key poll: show the frame, keep the pace,
// gather the keystrokes, and end on the user's request (the window closed,
// SIGTERM or SIGHUP).

#include <functional>

#include "app/pacer.hpp"
#include "services/input/keyboard.hpp"
#include "services/runtime/run_time_error.hpp"
#include "services/screen/display.hpp"
#include "services/screen/screen.hpp"

namespace firedemo {

class Presenter final : public KeyPollHook {
 public:
  Presenter(Display& display, const Screen& screen, Pacer pacer, std::function<bool()> endSignalled)
      : display_(display), screen_(screen), pacer_(pacer), endSignalled_(std::move(endSignalled)) {}

  void beforePoll(KeystrokeQueue& buffer) override {
    display_.present(screen_);
    pacer_.waitForNextFrame();
    display_.collectKeys(buffer);
    if (display_.endRequested() || endSignalled_()) throw ProgramEnd{};
  }

 private:
  Display& display_;
  const Screen& screen_;
  Pacer pacer_;
  std::function<bool()> endSignalled_;
};

}  // namespace firedemo
