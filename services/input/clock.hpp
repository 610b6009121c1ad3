#pragma once
// The time of day, as seconds since local midnight to the hundredth.

namespace firedemo {

// (((h * 60 + m) * 60 + s) * 100 + c) / 100 rounded to the nearest single.
float secondsFromTimeOfDay(int hours, int minutes, int seconds, int hundredths);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual float secondsSinceMidnight() = 0;
};

// The local time of day of the system clock.
class SystemClock final : public Clock {
 public:
  float secondsSinceMidnight() override;
};

// Always the same time; for recordings and tests.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(float seconds) : seconds_(seconds) {}
  float secondsSinceMidnight() override { return seconds_; }

 private:
  float seconds_;
};

}  // namespace firedemo
