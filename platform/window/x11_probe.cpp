// The look at the X server through libxcb, whose connection Xlib itself is
// built on: xcb_connect reads DISPLAY and the authorisation as Xlib does,
// and then waits for the server's answer without a limit. It runs on a
// thread of its own, with every signal blocked there; the program waits for
// it with a deadline and an end signal's wake-up.

#include "platform/window/x11_probe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"

namespace firedemo::window {
namespace {

// What the look and the program share. The look writes its findings, sets
// `done`, then writes a byte to the pipe; the program reads the findings
// only once it sees `done`. Kept alive by whichever of the two ends last.
struct Shared {
  int pipe[2] = {-1, -1};
  std::atomic<bool> done{false};
  X11Look look;
  ~Shared() {
    for (const int fd : pipe)
      if (fd >= 0) ::close(fd);
  }
};

std::string connectionProblem(int error) {
  switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR: return "DISPLAY names no X server";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X server has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory connecting to the X server";
    default: return "cannot connect to the X server (none there, or it refused the connection)";
  }
}

void look(const std::shared_ptr<Shared>& shared, unsigned long window) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  X11Look& found = shared->look;
  found.connection.reset(connection, [](void* c) { xcb_disconnect(static_cast<xcb_connection_t*>(c)); });
  if (const int error = xcb_connection_has_error(connection); error != 0) {
    found.whyNot = connectionProblem(error);
  } else {
    found.answered = true;
    if (window != 0) {
      xcb_generic_error_t* error = nullptr;
      xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
          connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), &error);
      found.windowExists = reply != nullptr;
      std::free(reply);
      std::free(error);
    }
  }
  shared->done.store(true, std::memory_order_release);
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(shared->pipe[1], &byte, 1);
}

}  // namespace

X11Look lookAtX11Server(std::chrono::milliseconds timeout, unsigned long window) {
  const auto deadline = posix::SteadyClock::now() + timeout;
  auto shared = std::make_shared<Shared>();
  if (::pipe2(shared->pipe, O_CLOEXEC) != 0) {
    return {.whyNot = std::string("cannot look at the X server: ") + std::strerror(errno)};
  }
  // The signals stay with the program's own thread.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    std::thread(look, shared, window).detach();
  } catch (const std::system_error& e) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return {.whyNot = std::string("cannot look at the X server: ") + e.what()};
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);

  switch (posix::waitFor(shared->pipe[0], POLLIN, deadline)) {
    case posix::WaitResult::ready: break;
    case posix::WaitResult::timedOut: {
      const long ms = static_cast<long>(timeout.count());
      const std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
      return {.whyNot = "the X server does not answer within " + limit};
    }
    case posix::WaitResult::ended: return {.whyNot = "interrupted while looking at the X server"};
  }
  if (!shared->done.load(std::memory_order_acquire)) return {.whyNot = "the look at the X server failed"};
  return shared->look;
}

}  // namespace firedemo::window
