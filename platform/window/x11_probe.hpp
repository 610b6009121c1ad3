#pragma once
// A quick look at the X server before SDL connects to it. SDL's connection
// (Xlib's) waits for the server's first answer for ever, in calls that retry
// after an interruption, where the server accepts the connection and never
// answers (a stuck forwarded DISPLAY, a hung server). The look also tells
// whether a window that another program gave (a screensaver's) exists.

#include <chrono>
#include <memory>
#include <string>

namespace firedemo::window {

struct X11Look {
  bool answered = false;      // the server took the connection and answered
  std::string whyNot;         // when it did not
  bool windowExists = false;  // the window asked about, when the server answered
  // The look's connection, open while this is held: keep it until SDL has
  // connected, as a server without other clients resets when its last one
  // leaves and refuses connections meanwhile (Xvfb without -noreset).
  std::shared_ptr<void> connection = {};
};

// Connects to the server that DISPLAY names, as Xlib does (the same name and
// authorisation), and asks for the attributes of `window` (0: none), within
// `timeout` in all. A look that does not end in time is left to itself on a
// thread of its own, which ends with the process. An end signal that came
// before, or comes during the wait, cuts it short.
X11Look lookAtX11Server(std::chrono::milliseconds timeout, unsigned long window);

}  // namespace firedemo::window
