#pragma once
// The one interface between the screen services and a device that shows the
// screen: a window, a terminal, or nothing at all.

#include <string>

#include "services/input/keystroke.hpp"

namespace firedemo {

class Screen;

class Display {
 public:
  virtual ~Display() = default;

  // Switches the device to the 320 x 200, 256-colour picture. Returns false,
  // with the reason in `whyNot`, when this device cannot show it.
  virtual bool openMode(std::string& whyNot) = 0;

  // Shows the screen's pixels through its palette. Called once a frame, at
  // the frame boundary (after the frame's drawing, before its key poll),
  // only after openMode succeeded.
  virtual void present(const Screen& screen) = 0;

  // Moves the keystrokes the device has received into the buffer; never waits.
  virtual void collectKeys(KeystrokeQueue& buffer) = 0;

  // True once the user asked the program to end through the device itself
  // (the window's close button); the demo never sees this.
  virtual bool endRequested() { return false; }

  // Why the device ended the run when it failed rather than the user asked
  // (the window destroyed by another program); empty otherwise.
  virtual std::string failure() const { return {}; }

  // Puts back the display found at start-up, if openMode changed it. Called
  // once at the end, normal or not; must be safe to call when never opened.
  virtual void restore() = 0;
};

}  // namespace firedemo
