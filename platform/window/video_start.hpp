#pragma once
// SDL's video subsystem started on the first window system that answers.

#include <string>

#include "platform/window/window_display.hpp"

namespace firedemo::window {

// Tries options.drivers in turn: a Wayland compositor and an X server are
// each looked at first, with a deadline, and passed over when they do not
// answer. False, with every driver's reason, when none started.
// `foreignWindowFound` tells whether options.foreignWindow was on the X
// server looked at.
bool startWindowSystem(const WindowOptions& options, bool& foreignWindowFound, std::string& whyNot);

}  // namespace firedemo::window
