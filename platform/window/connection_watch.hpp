#pragma once
// The window system's connection, watched for what SDL does not report as
// a failure: a Wayland compositor that went away (SDL only asks the program
// to quit), and a window system that no longer answers when an end signal
// comes. Every call on a silent connection waits for ever, so a thread of
// its own shuts the connection down when the program has not given the
// window back within `grace` of the end signal; every call on it then
// returns at once, and the window goes with the connection.

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

struct wl_display;

namespace firedemo::window {

class ConnectionWatch {
 public:
  static constexpr std::chrono::milliseconds grace{500};

  // The connection `window` is on, X11 or Wayland; another is not watched.
  explicit ConnectionWatch(SDL_Window* window);
  ~ConnectionWatch();  // stops the thread
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // Why the run ended on the window system's side, once the connection was
  // dropped here or the compositor went away: nothing more may be asked of
  // the connection then.
  std::optional<std::string> failure() const;

  // One round trip on the connection, so that a window system that stopped
  // answering holds the program here, until the end signal that drops the
  // connection, rather than somewhere in SDL's teardown, which waits for
  // ever after a drop. False when the connection is dropped or gone. True:
  // SDL's teardown follows; should the window system stop answering during
  // it, the grace after an end signal ends the process itself, with the
  // same line on standard error and status 1.
  bool answers();

 private:
  void watch(int stop);

  int socket_ = -1;         // a duplicate of the connection's, while watched
  int stop_[2] = {-1, -1};  // the thread's end: a byte, or the write end closed
  void* x11_ = nullptr;  // Xlib's Display
  wl_display* wayland_ = nullptr;
  std::atomic<bool> dropped_{false};
  std::atomic<bool> tearingDown_{false};  // SDL's teardown has begun
  std::thread thread_;
};

}  // namespace firedemo::window
