#include "platform/window/foreign_window.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace firedemo::window {
namespace {

std::string sdlReason() {
  const char* e = SDL_GetError();
  return e != nullptr && *e != '\0' ? e : "unknown SDL error";
}

// Between the owner destroying the window and the program's end, drawing
// and SDL's own requests on it fail: those errors are expected. Any other
// ends the program as Xlib's default handler does.
int onXError(::Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "firedemo: X error: %s (request %d)\n", text, error->request_code);
  std::exit(1);
}

// SDL learns of a foreign window's new size only from the events it asks
// for itself: ask for the window's configure, expose and destroy events on
// SDL's own connection, beside what it already receives.
void followWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  ::Display* display = info.info.x11.display;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return;
  XSelectInput(display, info.info.x11.window, attributes.your_event_mask | StructureNotifyMask | ExposureMask);
  XFlush(display);
}

}  // namespace

SDL_Window* adoptForeignWindow(unsigned long xWindow, std::string& whyNot) {
  const void* id = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(xWindow));
  // SDL's own requests on a window gone meanwhile are let go too.
  XSetErrorHandler(onXError);
  // With OpenGL where its library loads, so the window may take an OpenGL
  // renderer; else for the software renderer alone.
  SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
  SDL_Window* window = SDL_CreateWindowFrom(id);
  if (window == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "0");
    window = SDL_CreateWindowFrom(id);
  }
  if (window == nullptr) {
    whyNot = "cannot draw into X window " + std::to_string(xWindow) + ": " + sdlReason();
    return nullptr;
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  followWindow(window);
  return window;
}

ForeignWindowHold::ForeignWindowHold(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  ::Display* display = info.info.x11.display;
  XGrabServer(display);
  display_ = display;
  // BadWindow, when it is gone, is let go by onXError: the call returns 0.
  XWindowAttributes attributes{};
  exists_ = XGetWindowAttributes(display, info.info.x11.window, &attributes) != 0 && attributes.visual != nullptr;
}

ForeignWindowHold::~ForeignWindowHold() {
  if (display_ == nullptr) return;
  XUngrabServer(static_cast<::Display*>(display_));
  XFlush(static_cast<::Display*>(display_));
}

bool foreignWindowGone(const SDL_Event& event, unsigned long xWindow) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == xWindow;
}

}  // namespace firedemo::window
