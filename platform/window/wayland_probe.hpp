#pragma once
// A quick look at the Wayland compositor before SDL is asked for it: SDL's
// Wayland driver needs a seat and the xdg shell, and crashes in SDL_Init
// where the compositor has no seat (a headless compositor).

#include <chrono>
#include <string>

namespace firedemo::window {

// Whether the compositor that WAYLAND_DISPLAY names lists wl_compositor,
// wl_seat and xdg_wm_base in its registry, answering within `timeout`
// (one round trip). When not, `whyNot` says what is missing. With
// `socketGiven` (WAYLAND_SOCKET: a connection the compositor handed over,
// usable only once) nothing is asked, and it is left to SDL.
bool waylandCompositorUsable(std::chrono::milliseconds timeout, bool socketGiven, std::string& whyNot);

}  // namespace firedemo::window
