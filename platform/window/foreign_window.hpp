#pragma once
// A window of another program to draw into, as a screensaver draws into the
// window that xscreensaver makes for it and names in XSCREENSAVER_WINDOW.

#include <SDL.h>

#include <string>

namespace firedemo::window {

// The X window as an SDL window, or nullptr with the reason. SDL neither
// maps, moves nor destroys it; its size is followed as its owner changes it.
// The owner may destroy it at any moment: requests on a window that is gone
// are let go instead of ending the program, and the window system's own
// events (SDL_SYSWMEVENT) are turned on for foreignWindowGone.
SDL_Window* adoptForeignWindow(unsigned long xWindow, std::string& whyNot);

// Whether the event tells that the owner destroyed the window.
bool foreignWindowGone(const SDL_Event& event, unsigned long xWindow);

}  // namespace firedemo::window
