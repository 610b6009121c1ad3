// The frame pace: absolute deadlines, no catch-up burst, zero unpaced.

#include "common/pacer.hpp"

#include <gtest/gtest.h>

#include "common/parse.hpp"

namespace firedemo {
namespace {

TEST(Pacer, ZeroMeansUnpaced) {
  EXPECT_FALSE(Pacer(0.0).paced());
  EXPECT_TRUE(Pacer(10.0).paced());
  Pacer unpaced(0.0);
  const Pacer::SteadyClock::time_point t{std::chrono::seconds(5)};
  EXPECT_EQ(unpaced.nextFrameStart(t), t);
}

TEST(Pacer, AbsoluteDeadlinesAndNoCatchUpBurst) {
  using std::chrono::milliseconds;
  Pacer pacer(10.0);
  const Pacer::SteadyClock::time_point t0{std::chrono::seconds(100)};
  EXPECT_EQ(pacer.nextFrameStart(t0), t0 + milliseconds(100));
  // A frame that took 30 ms still starts on the schedule: no drift.
  EXPECT_EQ(pacer.nextFrameStart(t0 + milliseconds(130)), t0 + milliseconds(200));
  // Late by 250 ms: the next frame at once, the schedule from then on.
  EXPECT_EQ(pacer.nextFrameStart(t0 + milliseconds(450)), t0 + milliseconds(450));
  EXPECT_EQ(pacer.nextFrameStart(t0 + milliseconds(460)), t0 + milliseconds(550));
  // The slowest pace accepted: its period is exact.
  Pacer slowest(minFramesPerSecond);
  EXPECT_EQ(slowest.nextFrameStart(t0), t0 + std::chrono::seconds(100));
}

}  // namespace
}  // namespace firedemo
