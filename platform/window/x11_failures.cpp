#include "platform/window/x11_failures.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>

namespace firedemo::window {
namespace {

// The user event a refused request becomes: its error code, request code
// and connection. Xlib's error handler has no place for state of its own,
// so the error travels in SDL's event queue to the display that reads it.
constexpr Sint32 xErrorEvent = 0x5811;

int onError(::Display* display, XErrorEvent* error) {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  event.user.code = xErrorEvent;
  event.user.data1 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(error->error_code));
  event.user.data2 = display;
  SDL_PushEvent(&event);
  return 0;  // the run ends at the frame boundary, not here
}

// Xlib's own handler prints its report; the exit handler below decides.
int onIoError(::Display*) { return 0; }

void onConnectionLost(::Display*, void* lost) { *static_cast<bool*>(lost) = true; }

}  // namespace

struct X11Failures::Handlers {
  XErrorHandler error;
  XIOErrorHandler ioError;
};

X11Failures::X11Failures()
    : previous_(std::make_unique<Handlers>(Handlers{XSetErrorHandler(onError), XSetIOErrorHandler(onIoError)})) {}

X11Failures::~X11Failures() {
  XSetErrorHandler(previous_->error);
  XSetIOErrorHandler(previous_->ioError);
}

void X11Failures::watch(SDL_Window* window) {
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  // Returning from this handler, rather than exiting, leaves the connection
  // marked as broken: later calls on it return at once.
  XSetIOErrorExitHandler(info.info.x11.display, onConnectionLost, &connectionLost_);
}

std::optional<std::string> X11Failures::failureOf(const SDL_Event& event) const {
  if (event.type != SDL_USEREVENT || event.user.code != xErrorEvent) return std::nullopt;
  const int code = static_cast<int>(reinterpret_cast<std::uintptr_t>(event.user.data1));
  char text[128] = "";
  XGetErrorText(static_cast<::Display*>(event.user.data2), code, text, sizeof text);
  const std::string error = "X error " + std::string(text);
  if (code == BadWindow || code == BadDrawable) {
    return "the window was destroyed by another program (" + error + ")";
  }
  return "the window system refused a request (" + error + ")";
}

std::optional<std::string> X11Failures::connectionFailure() const {
  if (!connectionLost_) return std::nullopt;
  return std::string("the connection to the X server was lost (the window closed from outside, or the server gone)");
}

}  // namespace firedemo::window
