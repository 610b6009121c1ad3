#pragma once
// The demo run headless from a fixed seed time, for tests and benchmarks: the
// real set-up and frames (fire, message bar, frame boundary, key poll), with
// keystrokes typed at the boundary and an optional frame limit.

#include <vector>

#include "demo/fire_demo.hpp"
#include "platform/headless/headless_display.hpp"
#include "services/input/clock.hpp"
#include "services/input/keyboard.hpp"
#include "services/input/random.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::testing {

inline constexpr float noon = 43200.0f;

class HeadlessDemo final : public FrameHost {
 public:
  // Set up and `warmUpFrames` frames run; seeded at `seconds` (noon: every
  // run shows the same frames).
  explicit HeadlessDemo(int warmUpFrames = 0, float seconds = noon) : clock_(seconds) {
    demo_.start();
    for (int i = 0; i < warmUpFrames; ++i) next();
  }

  // One frame; false once the demo has ended.
  bool next() { return demo_.frame(); }

  // Runs until the demo ends or `limit` frames have run in all.
  void runUpTo(long limit) {
    while (demo_.framesRun() < limit && next()) {
    }
  }

  // Keystrokes handed over at the next frame boundary.
  void type(const std::vector<Keystroke>& keys) { toType_.insert(toType_.end(), keys.begin(), keys.end()); }

  bool atFrameBoundary(const Screen& s, KeystrokeQueue& keys) override {
    display_.present(s);
    for (const Keystroke k : toType_) keys.push(k);
    toType_.clear();
    return true;
  }

  const Screen& screen() const { return screen_; }
  Screen& screen() { return screen_; }
  Random& random() { return random_; }
  FireDemo& demo() { return demo_; }
  const headless::HeadlessDisplay& display() const { return display_; }

 private:
  headless::HeadlessDisplay display_;
  Screen screen_{display_};
  Random random_;
  FixedClock clock_;
  Keyboard keyboard_;
  std::vector<Keystroke> toType_;
  FireDemo demo_{{screen_, random_, clock_, keyboard_}, *this};
};

}  // namespace firedemo::testing
