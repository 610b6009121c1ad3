#pragma once
// The display that draws in the terminal on standard output.

#include <memory>

#include "services/screen/display.hpp"

namespace firedemo {

struct TerminalOptions {
  bool readKeys = true;  // standard input is the terminal (not redirected)
};

// A display that takes over the terminal at openMode; openMode fails when
// standard output is not a terminal.
std::unique_ptr<Display> makeTerminalDisplay(const TerminalOptions& options);

}  // namespace firedemo
