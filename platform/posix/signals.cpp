#include "platform/posix/signals.hpp"

#include <csignal>

namespace firedemo::posix {
namespace {

// A signal handler can only reach the program through a flag of static
// storage; this is the one such flag, written only by the handler.
volatile std::sig_atomic_t endSignal = 0;

extern "C" void onEndSignal(int) { endSignal = 1; }

}  // namespace

void installSignalHandling() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);

  struct sigaction end {};
  end.sa_handler = onEndSignal;
  sigemptyset(&end.sa_mask);
  end.sa_flags = 0;  // no SA_RESTART: a pacing sleep is cut short
  sigaction(SIGTERM, &end, nullptr);
  sigaction(SIGHUP, &end, nullptr);
}

bool endSignalReceived() { return endSignal != 0; }

}  // namespace firedemo::posix
