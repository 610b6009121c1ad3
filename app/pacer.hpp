#pragma once
// Frame pacing on absolute deadlines of a steady clock, so the pace does not
// drift. A frame that ends late starts the next one at once, and the
// schedule restarts from then rather than rushing to catch up.

#include <chrono>
#include <thread>

namespace firedemo {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Pacer(double framesPerSecond)
      : period_(framesPerSecond > 0.0
                    ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond))
                    : Clock::duration::zero()) {}

  bool paced() const { return period_ != Clock::duration::zero(); }

  // Waits until the next frame's deadline.
  void waitForNextFrame() {
    if (!paced()) return;
    const auto now = Clock::now();
    if (!started_) {
      started_ = true;
      deadline_ = now + period_;
    }
    if (deadline_ > now) {
      std::this_thread::sleep_until(deadline_);
      deadline_ += period_;
    } else {
      deadline_ = now + period_;  // too late: no burst of catch-up frames
    }
  }

 private:
  Clock::duration period_;
  Clock::time_point deadline_{};
  bool started_ = false;
};

}  // namespace firedemo
