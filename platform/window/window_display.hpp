#pragma once
// The desktop window display.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/environment.hpp"
#include "common/window_layout.hpp"
#include "services/display.hpp"

namespace firedemo::window {

struct WindowOptions {
  // SDL's video drivers to try in turn ("x11", "wayland"); "" lets SDL pick
  // (SDL_VIDEODRIVER). None: there is no window system to reach.
  std::vector<std::string> drivers;
  // An X window of another program to draw into instead of opening one (a
  // screensaver's); no keys are read from it. 0: a window of our own.
  unsigned long foreignWindow = 0;
  // The icon of a window of our own: iconSize x iconSize pixels, row-major,
  // red, green, blue and alpha bytes. Empty: the window system's own.
  std::span<const std::uint8_t> icon{};
  int iconSize = 0;
  Scaling scaling = Scaling::smooth;  // how the screen is enlarged to the window
  // The variables of the window system, FIREDEMO_DEBUG and the renderer's.
  Environment environment{};
};

// A display that opens its window at openMode; openMode fails, with the
// window system's reason, when no window can be opened.
std::unique_ptr<Display> makeWindowDisplay(const WindowOptions& options);

}  // namespace firedemo::window
