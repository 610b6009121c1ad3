#pragma once
// A window of another program to draw into, as a screensaver draws into the
// window that xscreensaver makes for it and names in XSCREENSAVER_WINDOW.

#include <SDL.h>

#include <string>

namespace firedemo::window {

// The X window as an SDL window, or nullptr with the reason. SDL neither
// maps, moves nor destroys it; its size is followed as its owner changes it.
// The owner may destroy it at any moment: the requests on a window that is
// gone fail with X errors, which reach the program's error handler (X11Failures)
// as events; the window system's own events (SDL_SYSWMEVENT) are turned on
// for foreignWindowGone. Look for the window first (lookAtX11Server): SDL
// takes a window that is not there for one with garbage attributes.
SDL_Window* adoptForeignWindow(unsigned long xWindow, std::string& whyNot);

// Whether the adopted window is still there: one round trip on SDL's
// connection. Once it has been seen after its adoption, SDL's attributes of
// it are whole, whatever happens to it later.
bool foreignWindowExists(SDL_Window* window);

// Whether the event tells that the owner destroyed the window.
bool foreignWindowGone(const SDL_Event& event, unsigned long xWindow);

}  // namespace firedemo::window
