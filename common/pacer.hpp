#pragma once
// Frame pacing on absolute deadlines of a steady clock, so the pace does not
// drift. A frame that ends late starts the next one at once, and the
// schedule restarts from then rather than rushing to catch up.

#include <chrono>

namespace firedemo {

class Pacer {
 public:
  using SteadyClock = std::chrono::steady_clock;

  // `framesPerSecond` as the settings accept it: 0 (unpaced), or from
  // minFramesPerSecond to maxFramesPerSecond.
  explicit Pacer(double framesPerSecond)
      : period_(framesPerSecond > 0.0
                    ? std::chrono::round<SteadyClock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond))
                    : SteadyClock::duration::zero()) {}

  bool paced() const { return period_ != SteadyClock::duration::zero(); }

  // When the next frame starts, for a frame whose boundary is at `now`; moves
  // the schedule on. The host waits until then (the native program on the
  // end signals' wake-up), or checks the time if it cannot sleep.
  SteadyClock::time_point nextFrameStart(SteadyClock::time_point now) {
    if (!paced()) return now;
    if (!started_) {
      started_ = true;
      deadline_ = now + period_;
    }
    if (deadline_ > now) {
      const auto start = deadline_;
      deadline_ += period_;
      return start;
    }
    deadline_ = now + period_;  // too late: no burst of catch-up frames
    return now;
  }

 private:
  SteadyClock::duration period_;
  SteadyClock::time_point deadline_{};
  bool started_ = false;
};

}  // namespace firedemo
