// roundToInteger, the real-coordinate conversion and readPixel at real
// coordinates on arbitrary doubles and singles, compared with the rules
// formulated independently: the nearest integer with ties to even, found
// from floor(); then either the value or run-time error 6, exactly.
//
// Input: records of a double and two singles (x, y).

#include <cmath>
#include <limits>
#include <optional>

#include "platform/headless/headless_display.hpp"
#include "services/input/rounding.hpp"
#include "services/runtime/run_time_error.hpp"
#include "services/screen/screen.hpp"
#include "tests/fuzz/fuzz_input.hpp"

namespace firedemo::fuzz {
namespace {

// The nearest integer, ties to the even one; nothing for a NaN or an
// infinity. v - floor(v) is exact for every finite double.
std::optional<double> nearestTiesToEven(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double below = std::floor(v);
  const double fraction = v - below;
  if (fraction < 0.5) return below;
  if (fraction > 0.5) return below + 1;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// roundToInteger's result, or nothing for error 6.
std::optional<int> expectedInteger(double v) {
  const auto r = nearestTiesToEven(v);
  if (!r || *r < -32768 || *r > 32767) return std::nullopt;
  return static_cast<int>(*r);
}

// A real pixel coordinate: the rounded value must fit 32 bits; its low 16
// bits, read as signed, are the coordinate.
std::optional<int> expectedCoordinate(double v) {
  const auto r = nearestTiesToEven(v);
  if (!r || *r < -2147483648.0 || *r > 2147483647.0) return std::nullopt;
  const long long wide = static_cast<long long>(*r);
  const int low = static_cast<int>(((wide % 65536) + 65536) % 65536);
  return low >= 32768 ? low - 65536 : low;
}

int pattern(int x, int y) { return (x * 7 + y * 3 + 1) & 0xFF; }

// readPixel at (x, y): the colour, -1 off the screen, or nothing for error 6.
std::optional<int> expectedRead(float x, float y) {
  const auto cx = expectedCoordinate(x), cy = expectedCoordinate(y);
  if (!cx || !cy) return std::nullopt;
  if (*cx < 0 || *cx >= Screen::width || *cy < 0 || *cy >= Screen::height) return -1;
  return pattern(*cx, *cy);
}

// The call's value, or nothing when it raised error 6 from `where`.
template <typename Call>
std::optional<int> outcome(Call call, FailingOperation where) {
  try {
    return static_cast<int>(call());
  } catch (const RunTimeError& e) {
    require(e.code == 6 && e.where == where, "raised something other than error 6 of the operation");
    return std::nullopt;
  }
}

}  // namespace
}  // namespace firedemo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace firedemo;
  using namespace firedemo::fuzz;
  headless::HeadlessDisplay display;
  Screen screen{display};
  screen.setScreenMode(13);
  static const Screen::Pixels picture = [] {
    Screen::Pixels p{};
    for (int y = 0; y < Screen::height; ++y)
      for (int x = 0; x < Screen::width; ++x) p[Screen::index(x, y)] = static_cast<ColourIndex>(pattern(x, y));
    return p;
  }();
  screen.pixels() = picture;
  const Point lastPoint = screen.lastPoint();

  FuzzInput in(data, size);
  do {
    const auto v = in.take<double>();
    const auto x = in.take<float>(), y = in.take<float>();
    require(outcome([&] { return roundToInteger(v); }, FailingOperation::roundToInteger) == expectedInteger(v),
            "roundToInteger");
    require(outcome([&] { return realCoordinate(v, FailingOperation::readPixel); }, FailingOperation::readPixel) ==
                expectedCoordinate(v),
            "realCoordinate");
    require(outcome([&] { return screen.readPixel(x, y); }, FailingOperation::readPixel) == expectedRead(x, y),
            "readPixel(x, y)");
    if (!(std::fabs(v) > std::numeric_limits<float>::max()) || std::isinf(v)) {
      const auto vx = static_cast<float>(v);  // the double as a single, as a caller passes it
      require(outcome([&] { return screen.readPixel(vx, y); }, FailingOperation::readPixel) == expectedRead(vx, y),
              "readPixel(v, y)");
    }
  } while (!in.empty());
  require(screen.lastPoint() == lastPoint, "a read moved the last point");
  return 0;
}
