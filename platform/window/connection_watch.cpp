#include "platform/window/connection_watch.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"

namespace firedemo::window {
namespace {

// Waits for one of `fds` to be readable, for at most `timeoutMs` (-1: no
// limit): poll's count, 0 when the time ran out, -1 on an error.
int waitForAny(pollfd* fds, nfds_t count, int timeoutMs) {
  for (;;) {
    const int n = ::poll(fds, count, timeoutMs);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

ConnectionWatch::ConnectionWatch(SDL_Window* window) {
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return;
  int connection = -1;
  if (info.subsystem == SDL_SYSWM_X11) {
    x11_ = info.info.x11.display;
    connection = ConnectionNumber(info.info.x11.display);
  }
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    wayland_ = info.info.wl.display;
    connection = wl_display_get_fd(wayland_);
  }
  // A duplicate: the socket stays the same one should the connection's own
  // descriptor be closed and its number taken by another file meanwhile.
  if (connection < 0 || (socket_ = ::fcntl(connection, F_DUPFD_CLOEXEC, 0)) < 0) return;
  if (::pipe2(stop_, O_CLOEXEC) != 0) {
    stop_[0] = stop_[1] = -1;
    return;
  }
  // Every signal blocked in the thread: they are the program's to take.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    thread_ = std::thread([this, stop = stop_[0]] { watch(stop); });
  } catch (const std::system_error&) {
    // No thread: an end signal on a silent window system waits for a second one.
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ConnectionWatch::~ConnectionWatch() {
  if (stop_[1] >= 0) ::close(stop_[1]);  // the thread sees the end of the pipe
  if (thread_.joinable()) thread_.join();
  for (const int fd : {stop_[0], socket_})
    if (fd >= 0) ::close(fd);
}

void ConnectionWatch::watch(int stop) {
  pollfd until[2] = {{stop, POLLIN, 0}, {posix::EndSignals::wakeDescriptor(), POLLIN, 0}};
  // Stopped first: the window was given back, with no end signal or in time.
  if (waitForAny(until, 2, -1) < 0 || until[0].revents != 0) return;
  pollfd back{stop, POLLIN, 0};
  if (waitForAny(&back, 1, static_cast<int>(grace.count())) != 0) return;
  dropped_.store(true);
  if (tearingDown_.load()) {
    // SDL's teardown cannot be cut short: it would wait on the dropped
    // connection for good. The process ends here, the connection with it.
    posix::writeAll(STDERR_FILENO, "firedemo: " + *failure() + "\n");
    posix::endNow(1);
  }
  ::shutdown(socket_, SHUT_RDWR);
}

std::optional<std::string> ConnectionWatch::failure() const {
  if (dropped_.load())
    return "the window system did not answer within " + std::to_string(grace.count()) +
           " ms of the end signal: its connection was dropped";
  if (wayland_ != nullptr && wl_display_get_error(wayland_) != 0)
    return std::string("the connection to the Wayland compositor was lost (the compositor gone)");
  return std::nullopt;
}

bool ConnectionWatch::answers() {
  if (failure()) return false;
  if (x11_ != nullptr) XSync(static_cast<::Display*>(x11_), False);
  if (wayland_ != nullptr) {
    // On a queue of its own: none of SDL's events is dispatched here.
    if (wl_event_queue* queue = wl_display_create_queue(wayland_)) {
      wl_display_roundtrip_queue(wayland_, queue);
      wl_event_queue_destroy(queue);
    }
  }
  const bool answered = !failure();
  tearingDown_.store(answered);
  return answered;
}

}  // namespace firedemo::window
