#pragma once
// What the window display says about itself: FIREDEMO_DEBUG's lines, and
// SDL's reason for a failure.

#include <string>

#include "common/environment.hpp"

namespace firedemo::window {

// FIREDEMO_DEBUG=1: what the window chose, and why, on standard error.
void debugLine(const Environment& environment, const std::string& line);

// SDL's last error, or a stand-in when it gave none.
std::string sdlReason();

}  // namespace firedemo::window
