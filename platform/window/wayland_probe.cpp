// The registry of the compositor, read with libwayland-client: one round
// trip (a sync request after the registry request; the globals arrive
// before its answer), every wait bounded by the time left.

#include "platform/window/wayland_probe.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace firedemo::window {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Globals {
  bool compositor = false;
  bool seat = false;
  bool shell = false;
  bool answered = false;
};

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  auto& g = *static_cast<Globals*>(data);
  if (std::strcmp(interface, "wl_compositor") == 0) g.compositor = true;
  if (std::strcmp(interface, "wl_seat") == 0) g.seat = true;
  if (std::strcmp(interface, "xdg_wm_base") == 0) g.shell = true;
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

void onDone(void* data, wl_callback*, uint32_t) { static_cast<Globals*>(data)->answered = true; }

constexpr wl_registry_listener registryListener{onGlobal, onGlobalRemove};
constexpr wl_callback_listener syncListener{onDone};

struct DisplayCloser {
  void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
struct RegistryDestroyer {
  void operator()(wl_registry* r) const { wl_registry_destroy(r); }
};
struct CallbackDestroyer {
  void operator()(wl_callback* c) const { wl_callback_destroy(c); }
};

std::string brokenConnection(wl_display* display) {
  return std::string("the connection to the compositor failed: ") + std::strerror(wl_display_get_error(display));
}

// Reads and dispatches events until `done`; false when the deadline passes
// first or the connection breaks.
template <typename Done>
bool dispatchUntil(wl_display* display, SteadyClock::time_point deadline, Done done, std::string& whyNot) {
  while (true) {
    if (wl_display_dispatch_pending(display) < 0) {
      whyNot = brokenConnection(display);
      return false;
    }
    if (done()) return true;
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      whyNot = brokenConnection(display);
      return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    pollfd p{.fd = wl_display_get_fd(display), .events = POLLIN, .revents = 0};
    const int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      whyNot = ready == 0 ? "the compositor does not answer" : std::string("poll: ") + std::strerror(errno);
      return false;
    }
    // Readable: this reads what has come without waiting.
    if (wl_display_dispatch(display) < 0) {
      whyNot = brokenConnection(display);
      return false;
    }
  }
}

}  // namespace

bool waylandCompositorUsable(std::chrono::milliseconds timeout, bool socketGiven, std::string& whyNot) {
  // A compositor that started this program handed it a connected socket in
  // WAYLAND_SOCKET, which can be used only once: it is left to SDL.
  if (socketGiven) return true;

  const auto deadline = SteadyClock::now() + timeout;
  const std::unique_ptr<wl_display, DisplayCloser> display(wl_display_connect(nullptr));
  if (display == nullptr) {
    whyNot = std::string("cannot connect to the compositor: ") + std::strerror(errno);
    return false;
  }
  Globals globals;
  const std::unique_ptr<wl_registry, RegistryDestroyer> registry(wl_display_get_registry(display.get()));
  const std::unique_ptr<wl_callback, CallbackDestroyer> sync(wl_display_sync(display.get()));
  if (registry == nullptr || sync == nullptr) {
    whyNot = "cannot ask the compositor for its registry";
    return false;
  }
  wl_registry_add_listener(registry.get(), &registryListener, &globals);
  wl_callback_add_listener(sync.get(), &syncListener, &globals);
  if (!dispatchUntil(display.get(), deadline, [&] { return globals.answered; }, whyNot)) return false;

  if (!globals.compositor || !globals.seat || !globals.shell) {
    std::string missing;
    for (const auto& [offered, name] : {std::pair{globals.compositor, "wl_compositor"}, std::pair{globals.seat, "wl_seat"},
                                        std::pair{globals.shell, "xdg_wm_base"}}) {
      if (offered) continue;
      if (!missing.empty()) missing += ", ";
      missing += name;
    }
    whyNot = "the compositor offers no " + missing;
    return false;
  }
  return true;
}

}  // namespace firedemo::window
