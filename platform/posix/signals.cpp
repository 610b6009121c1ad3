#include "platform/posix/signals.hpp"

#include <cerrno>
#include <unistd.h>

namespace firedemo::posix {
namespace {

// A signal handler can only reach the program through a flag of static
// storage; this is the one such flag, written only by the handler.
volatile std::sig_atomic_t endSignal = 0;

extern "C" void onEndSignal(int signal) { endSignal = signal; }

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ScopedSignalAction::ScopedSignalAction(int signal, void (*handler)(int), int flags) : signal_(signal) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_, &action, &previous_);
}

ScopedSignalAction::~ScopedSignalAction() { ::sigaction(signal_, &previous_, nullptr); }

EndSignals::EndSignals(std::initializer_list<int> signals) {
  endSignal = 0;
  for (const int s : signals) actions_.emplace_back(s, onEndSignal);
}

EndSignals::~EndSignals() = default;

int EndSignals::received() { return endSignal; }

}  // namespace firedemo::posix
