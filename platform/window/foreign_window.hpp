#pragma once
// A window of another program to draw into, as a screensaver draws into the
// window that xscreensaver makes for it and names in XSCREENSAVER_WINDOW.

#include <SDL.h>

#include <string>

namespace firedemo::window {

// The X window as an SDL window, or nullptr with the reason. SDL neither
// maps, moves nor destroys it; its size is followed as its owner changes it.
// The owner may destroy it at any moment: requests on a window that is gone
// are let go instead of ending the program (from before SDL is handed it),
// and the window system's own events (SDL_SYSWMEVENT) are turned on for
// foreignWindowGone. Look for the window first (lookAtX11Server): SDL
// takes a window that is not there for one with garbage attributes.
SDL_Window* adoptForeignWindow(unsigned long xWindow, std::string& whyNot);

// The X server held for the adopted window's connection alone while this
// lives: no other program's request is carried out meanwhile, so the owner
// cannot destroy the window half way through SDL's making a renderer for it
// (SDL then reads a visual of a window that is gone, and crashes).
// windowExists() tells whether the window was there when the hold began.
class ForeignWindowHold {
 public:
  explicit ForeignWindowHold(SDL_Window* window);
  ~ForeignWindowHold();
  ForeignWindowHold(const ForeignWindowHold&) = delete;
  ForeignWindowHold& operator=(const ForeignWindowHold&) = delete;

  bool windowExists() const { return exists_; }

 private:
  void* display_ = nullptr;  // Xlib's Display, while held
  bool exists_ = false;
};

// Whether the event tells that the owner destroyed the window.
bool foreignWindowGone(const SDL_Event& event, unsigned long xWindow);

}  // namespace firedemo::window
