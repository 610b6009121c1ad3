#pragma once
// The indexed screen: 320 x 200 palette indices, row-major, drawn and read
// one pixel at a time, with its palette, last point, text cursor and text
// colour.

#include <array>
#include <cstdint>
#include <string>

#include "services/input/rounding.hpp"
#include "services/runtime/run_time_error.hpp"
#include "services/screen/palette.hpp"

namespace firedemo {

class Display;

struct Point {
  std::int16_t x, y;
  friend bool operator==(const Point&, const Point&) = default;
};

struct TextCursor {
  std::int16_t row, column;  // row 1-25, column 1-41
  friend bool operator==(const TextCursor&, const TextCursor&) = default;
};

class Screen {
 public:
  static constexpr int width = 320;
  static constexpr int height = 200;
  static constexpr int pixelCount = width * height;
  // The height at which the picture has the 4:3 shape a VGA monitor gave
  // it: each pixel 1.2 times as tall as it is wide.
  static constexpr int aspectHeight = 240;
  // The screen row shown on row `row` of a picture `pictureHeight` rows
  // tall: the one under the middle of that row. At 4:3 (aspectHeight rows a
  // unit of scale s) every screen row fills floor(6 s / 5) rows or one more,
  // the longer ones spread evenly; every output stretches the rows so.
  static constexpr int rowUnder(int row, int pictureHeight) { return (2 * row + 1) * height / (2 * pictureHeight); }
  static constexpr std::int16_t graphicsMode = 13;
  static constexpr std::int16_t textMode = 3;

  using Pixels = std::array<ColourIndex, pixelCount>;

  explicit Screen(Display& display) : display_(display) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Opens the 320 x 200 picture on the display: text layout 40 x 25, text
  // colour 15, every pixel 0, last point (160, 100), the default palette.
  // Does nothing when the mode is already in force. A mode other than 13, or
  // a display that cannot show it, is run-time error 5.
  void setScreenMode(std::int16_t mode);

  void plot(std::int16_t x, std::int16_t y, std::int16_t colour) {
    requireGraphics(FailingOperation::plot);
    lastPoint_ = {x, y};
    if (onScreen(x, y)) pixels_[index(x, y)] = static_cast<ColourIndex>(colour & 0xFF);
  }

  // The colour at (x, y), or -1 off the screen.
  std::int16_t readPixel(std::int16_t x, std::int16_t y) const {
    requireGraphics(FailingOperation::readPixel);
    return onScreen(x, y) ? pixels_[index(x, y)] : std::int16_t{-1};
  }

  // Real coordinates, each rounded to the nearest pixel (ties to even).
  std::int16_t readPixel(float x, float y) const {
    requireGraphics(FailingOperation::readPixel);
    return readPixel(realCoordinate(x, FailingOperation::readPixel),
                     realCoordinate(y, FailingOperation::readPixel));
  }

  // One unsigned comparison a coordinate: negative values wrap to large ones.
  static constexpr bool onScreen(std::int16_t x, std::int16_t y) {
    return static_cast<std::uint16_t>(x) < width && static_cast<std::uint16_t>(y) < height;
  }
  static constexpr int index(int x, int y) { return width * y + x; }

  const Pixels& pixels() const { return pixels_; }
  Pixels& pixels() { return pixels_; }  // for the text services' glyph drawing
  const Palette& palette() const { return palette_; }
  std::int16_t mode() const { return mode_; }
  Point lastPoint() const { return lastPoint_; }

  TextCursor cursor() const { return cursor_; }
  void moveCursor(TextCursor c) { cursor_ = c; }
  ColourIndex textColour() const { return textColour_; }
  void changeTextColour(ColourIndex c) { textColour_ = c; }

 private:
  void requireGraphics(FailingOperation where) const {
    if (mode_ != graphicsMode) [[unlikely]] notInGraphicsMode(where);
  }
  [[noreturn]] static void notInGraphicsMode(FailingOperation where);

  Display& display_;
  Pixels pixels_{};
  Palette palette_{};
  std::int16_t mode_ = textMode;
  Point lastPoint_{0, 0};
  TextCursor cursor_{1, 1};
  ColourIndex textColour_ = 7;
};

}  // namespace firedemo
