// Real-to-integer rounding: ties to even, the range check after rounding,
// and the 32-bit wrap of real pixel coordinates.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/input/rounding.hpp"

namespace firedemo {
namespace {

// Holds roundToInteger to 16-bit results and realCoordinate to 32-bit ones cut down to their low
// 16 bits. overflowCode turns a thrown RunTimeError into its code, or gives 0 for an accepted
// value, so a list of bad inputs can be compared with code 6.
int overflowCode(double v) {
  try {
    roundToInteger(v);
  } catch (const RunTimeError& e) {
    return e.code;
  }
  return 0;
}

TEST(RoundToInteger, NearestWithTiesToEven) {
  const std::pair<double, int> cases[] = {
      {0.5, 0},   {1.5, 2},     {2.5, 2},        {-0.5, 0},        {-1.5, -2},   {0.49999999, 0},
      {1.25, 1},  {-2.75, -3},  {32767.4, 32767}, {32766.5, 32766}, {-32768.5, -32768},
      {-32768.0, -32768},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(roundToInteger(v), expected) << v;
}

TEST(RoundToInteger, OutOfRangeInfinityAndNanAreOverflow) {
  const double inf = std::numeric_limits<double>::infinity();
  // 32767.5 ties to the even 32768 and -32768.51 rounds to -32769, both one step outside the
  // 16-bit range.
  for (const double v : {32767.5, 32768.0, -32769.0, -32768.51, 1e300, inf, -inf, std::nan("")}) {
    EXPECT_EQ(overflowCode(v), 6) << v;
  }
}

TEST(RealCoordinate, WrapsTheLow16BitsOfA32BitResult) {
  // 65636 - 65536 = 100; 2147483647 is 0x7FFFFFFF, whose low half 0xFFFF reads as -1.
  const std::pair<double, int> cases[] = {
      {65636.0, 100}, {65535.0, -1}, {32768.0, -32768}, {-65536.0, 0},
      {2147483647.0, -1}, {-2147483648.0, 0}, {90.5, 90}, {91.5, 92},
  };
  for (const auto& [v, expected] : cases) {
    EXPECT_EQ(realCoordinate(v, FailingOperation::readPixel), expected) << v;
  }
  // 2147483647.5 ties to 2^31, one past the largest 32-bit integer.
  for (const double v : {2147483647.5, 2147483648.0, -2147483649.0, std::nan("")}) {
    try {
      realCoordinate(v, FailingOperation::readPixel);
      ADD_FAILURE() << v << " was accepted";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, 6) << v;
      EXPECT_EQ(e.where, FailingOperation::readPixel);
    }
  }
}

}  // namespace
}  // namespace firedemo
