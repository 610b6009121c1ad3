#pragma once
// The demo as the page runs it: one run at a time, stepped from the
// browser's animation frames, paced by the same rule as the native program,
// with the page's keys and the page's settings.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/pacer.hpp"
#include "demo/fire_demo.hpp"
#include "demo/pace.hpp"
#include "platform/web/page_display.hpp"
#include "platform/web/page_keys.hpp"
#include "services/input/clock.hpp"
#include "services/input/keyboard.hpp"
#include "services/input/random.hpp"
#include "services/screen/screen.hpp"
#include "common/window_layout.hpp"

namespace firedemo::web {

// From the page address: ?fps= (as FIREDEMO_FPS), ?seconds= (the seed time,
// as firedemo-capture's --seconds) and ?frames= (stop after that many).
struct PageSettings {
  double framesPerSecond = defaultFramesPerSecond;  // 0: one frame every animation frame
  std::optional<float> seconds;   // nullopt: the local time of day at start
  long frames = 0;                // 0: no limit
};

// The values of the three parameters (null = absent); on a bad value, the
// one line the page shows instead of the demo.
std::variant<PageSettings, std::string> parsePageSettings(const char* fps, const char* seconds, const char* frames);

class PageRun final : public FrameHost {
 public:
  using Time = Pacer::SteadyClock::time_point;

  explicit PageRun(const PageSettings& settings);
  PageRun(const PageRun&) = delete;
  PageRun& operator=(const PageRun&) = delete;

  enum class Step : int {
    waiting = 0,    // not time for a frame yet
    presented = 1,  // a frame ran and was presented
    ended = 2,      // the space bar ended the run
    stopped = 3,    // the frame limit was reached; the last picture stays
  };

  // Called every animation frame with the time: runs one frame when it is
  // due. Once ended or stopped, returns that and does nothing.
  Step step(Time now);

  // How long until the next frame is due, in milliseconds (0: now), so the
  // page need not look at every animation frame of a long pause.
  double millisecondsToNextFrame(Time now) const;

  void type(Keystroke k) { display_.type(k); }

  const PageDisplay& display() const { return display_; }
  long framesRun() const { return demo_.framesRun(); }

 private:
  bool atFrameBoundary(const Screen& screen, KeystrokeQueue& keys) override;

  PageDisplay display_;
  Screen screen_{display_};
  Random random_;
  SystemClock systemClock_;
  FixedClock fixedClock_;
  Keyboard keyboard_;
  Pacer pacer_;
  long frameLimit_;
  Time now_{};
  Time nextStart_ = Time::min();
  Step state_ = Step::waiting;
  FireDemo demo_;
};

// What the page keeps between runs: its settings (or why they were refused),
// the current run and the picture's layout in the window.
class PageSession {
 public:
  PageSession(const char* fps, const char* seconds, const char* frames);

  // The line to show instead of the demo; empty when the settings are good.
  const std::string& problem() const { return problem_; }

  // A new run, seeded again; the one before ends. Nothing when refused.
  void start();
  PageRun* run() { return run_.get(); }

  // The window's size in device pixels: where the picture goes and the
  // whole factors of its crisp first scaling step.
  const window::WindowLayout& layout(int width, int height);

 private:
  PageSettings settings_;
  std::string problem_;
  std::unique_ptr<PageRun> run_;
  window::WindowLayout layout_;
};

}  // namespace firedemo::web
