#include "services/input/clock.hpp"

#include <ctime>

namespace firedemo {

float secondsFromTimeOfDay(int hours, int minutes, int seconds, int hundredths) {
  const long total = ((static_cast<long>(hours) * 60 + minutes) * 60 + seconds) * 100L + hundredths;
  // Both operands are exact singles (total < 2^24), so the single-precision
  // division is the correctly rounded quotient.
  return static_cast<float>(total) / 100.0f;
}

float SystemClock::secondsSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  const int hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  // A leap second reads as 60; keep it within the day as the PC clock would.
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  return secondsFromTimeOfDay(local.tm_hour, local.tm_min, seconds, hundredths);
}

}  // namespace firedemo
