#pragma once
// Real-to-integer conversion: to the nearest integer, ties to even, with the
// range check made after rounding.

#include <cmath>
#include <cstdint>

#include "services/runtime/run_time_error.hpp"

namespace firedemo {

// The nearest integer to v, ties to even (0.5 -> 0, 1.5 -> 2, -1.5 -> -2).
// Relies on the default floating-point rounding mode, which nothing changes.
inline double nearestEven(double v) { return std::nearbyint(v); }

// v rounded to a signed 16-bit integer. A result outside -32768..32767, an
// infinity or a NaN is run-time error 6.
inline std::int16_t roundToInteger(double v) {
  const double r = nearestEven(v);
  if (!(r >= -32768.0 && r <= 32767.0)) {
    raiseRunTimeError(RunTimeErrorCode::Overflow, FailingOperation::roundToInteger);
  }
  return static_cast<std::int16_t>(r);
}

// A real pixel coordinate: rounded as above to a 32-bit integer whose low 16
// bits, read as signed, are the coordinate (65636.0 gives 100). A result
// outside the 32-bit range, an infinity or a NaN is run-time error 6.
inline std::int16_t realCoordinate(double v, FailingOperation where) {
  const double r = nearestEven(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) {
    raiseRunTimeError(RunTimeErrorCode::Overflow, where);
  }
  const auto wide = static_cast<std::int32_t>(r);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(wide) & 0xFFFFu));
}

}  // namespace firedemo
