#pragma once
// The desktop window display.

#include <memory>

#include "services/display.hpp"

namespace firedemo::window {

struct WindowOptions {
  bool clearTerminalAtEnd = false;  // standard output is a terminal
};

// A display that opens its window at openMode; openMode fails, with the
// window system's reason, when no window can be opened.
std::unique_ptr<Display> makeWindowDisplay(const WindowOptions& options);

}  // namespace firedemo::window
