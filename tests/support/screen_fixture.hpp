#pragma once
// A screen in graphics mode over a headless display, for the tests.

#include <gtest/gtest.h>

#include "platform/headless/headless_display.hpp"
#include "services/screen/screen.hpp"

namespace firedemo {

class GraphicsScreen : public ::testing::Test {
 protected:
  void SetUp() override { screen.setScreenMode(13); }

  // The error code a call raises, or 0 when it returns.
  template <typename F>
  static int errorOf(F&& f) {
    try {
      f();
    } catch (const RunTimeError& e) {
      return e.code;
    }
    return 0;
  }

  headless::HeadlessDisplay display;
  Screen screen{display};
};

}  // namespace firedemo
