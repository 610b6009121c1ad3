#include "services/screen/screen.hpp"

#include "services/display.hpp"

namespace firedemo {

void Screen::notInGraphicsMode(FailingOperation where) {
  raiseRunTimeError(RunTimeErrorCode::IllegalFunctionCall, where,
                    "the screen is used before the graphics mode is set");
}

void Screen::setScreenMode(std::int16_t mode) {
  screenUsed_ = true;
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
  // 1. text layout 40 x 25 of 8 x 8 cells, text colour 15 on background 0
  textColour_ = 15;
  // 2. the mode switch clears every pixel
  mode_ = graphicsMode;
  pixels_.fill(0);
  // 3. the clip rectangle is the whole screen; the cursor keeps its place
  lastPoint_ = {160, 100};
  // 4. the default palette
  palette_ = defaultPalette();
  // 5. page 0 drawn and shown: the one page there is
}

}  // namespace firedemo
