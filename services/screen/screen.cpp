#include "services/screen/screen.hpp"

#include "services/display.hpp"

namespace firedemo {

void Screen::notInGraphicsMode(FailingOperation where) {
  raiseRunTimeError(RunTimeErrorCode::IllegalFunctionCall, where,
                    "the screen is used before the graphics mode is set");
}

void Screen::setScreenMode(std::int16_t mode) {
  if (mode != graphicsMode) {
    raiseRunTimeError(RunTimeErrorCode::IllegalFunctionCall, FailingOperation::setScreenMode,
                      "only the 320 x 200, 256-colour mode (13) exists");
  }
  if (mode_ == graphicsMode) return;
  std::string whyNot;
  if (!display_.openMode(whyNot)) {
    raiseRunTimeError(RunTimeErrorCode::IllegalFunctionCall, FailingOperation::setScreenMode,
                      std::move(whyNot));
  }
  // Text colour 15, every pixel 0, the last point at the centre, the
  // default palette; the text cursor keeps its place.
  textColour_ = 15;
  mode_ = graphicsMode;
  pixels_.fill(0);
  lastPoint_ = {Screen::width / 2, Screen::height / 2};
  palette_ = defaultPalette();
}

}  // namespace firedemo
