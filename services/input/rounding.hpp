#pragma once
// Real-to-integer conversion: to the nearest integer, ties to even, with the
// range check made after rounding.
//
// The range checks are made on the real value before converting; with ties
// to even they are the same as checks after rounding: 32767.5 rounds to
// 32768 and fails, -32768.5 rounds to -32768 and passes. A NaN fails every
// comparison. The conversion itself uses the default rounding mode (to
// nearest, ties to even), which nothing changes; it compiles to one
// instruction (the build sets -fno-math-errno). WebAssembly has no such
// instruction: there the value is rounded (f64.nearest) and converted as a
// 32-bit integer, which it is known to fit after the range check; a 64-bit
// conversion costs far more there.

#include <cmath>
#include <cstdint>

#include "services/runtime/run_time_error.hpp"

namespace firedemo {

// v rounded to a signed 16-bit integer. A result outside -32768..32767, an
// infinity or a NaN is run-time error 6.
inline std::int16_t roundToInteger(double v) {
  if (!(v >= -32768.5 && v < 32767.5)) [[unlikely]] {
    raiseRunTimeError(RunTimeErrorCode::Overflow, FailingOperation::roundToInteger);
  }
#if defined(__wasm__)
  return static_cast<std::int16_t>(static_cast<std::int32_t>(__builtin_rint(v)));
#else
  return static_cast<std::int16_t>(std::llrint(v));
#endif
}

// A real pixel coordinate: rounded as above to a 32-bit integer whose low 16
// bits, read as signed, are the coordinate (65636.0 gives 100). A result
// outside the 32-bit range, an infinity or a NaN is run-time error 6.
inline std::int16_t realCoordinate(double v, FailingOperation where) {
  if (!(v >= -2147483648.5 && v < 2147483647.5)) [[unlikely]] {
    raiseRunTimeError(RunTimeErrorCode::Overflow, where);
  }
#if defined(__wasm__)
  const auto wide = static_cast<std::uint32_t>(static_cast<std::int32_t>(__builtin_rint(v)));
#else
  const auto wide = static_cast<std::uint32_t>(std::llrint(v));
#endif
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(wide & 0xFFFFu));
}

}  // namespace firedemo
