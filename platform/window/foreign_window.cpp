#include "platform/window/foreign_window.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>

namespace firedemo::window {
namespace {

std::string sdlReason() {
  const char* e = SDL_GetError();
  return e != nullptr && *e != '\0' ? e : "unknown SDL error";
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

bool foreignWindowExists(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  // A window that is gone: the call returns 0, and its BadWindow goes to the
  // error handler.
  XWindowAttributes attributes{};
  return XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0 &&
         attributes.visual != nullptr;
}

bool foreignWindowGone(const SDL_Event& event, unsigned long xWindow) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == xWindow;
}

}  // namespace firedemo::window
