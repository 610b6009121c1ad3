#pragma once
// Failures of the X11 window system as the end of the run with a clear line,
// rather than Xlib's own report and exit: a request the server refused (the
// window destroyed by another program: BadWindow) and the connection lost
// (the program's connection killed from outside).

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

namespace firedemo::window {

class X11Failures {
 public:
  // Installs the handlers; before SDL starts its X11 driver, which passes
  // the errors it does not handle itself on to the handler found then.
  X11Failures();
  // Puts back the handlers found.
  ~X11Failures();
  X11Failures(const X11Failures&) = delete;
  X11Failures& operator=(const X11Failures&) = delete;

  // Notices the loss of the connection `window` is on, when it is an X11 window.
  void watch(SDL_Window* window);

  // Why the run must end: the request refused that `event` reports, if it
  // is such an event; the connection lost, once it was.
  std::optional<std::string> failureOf(const SDL_Event& event) const;
  std::optional<std::string> connectionFailure() const;

 private:
  struct Handlers;
  std::unique_ptr<Handlers> previous_;
  bool connectionLost_ = false;
};

}  // namespace firedemo::window
