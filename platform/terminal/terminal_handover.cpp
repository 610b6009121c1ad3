#include "platform/terminal/terminal_handover.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/posix/io.hpp"
#include "platform/terminal/terminal_modes.hpp"

namespace firedemo::terminal {
namespace {

// The ways signal handlers reach the handover, all lock-free:
// - windowResized is set by the SIGWINCH handler and cleared by takeResize().
// - resumedAfterStop is set by the SIGTSTP handler once the program
//   continues, and cleared by takeResize().
// - takenTerminal points at the taken terminal while the stop handler is
//   installed.
// A signal that ends the process gives the terminal back through the last
// wish registered in take().
volatile std::sig_atomic_t windowResized = 0;
volatile std::sig_atomic_t resumedAfterStop = 0;
std::atomic<const SavedTerminal*> takenTerminal{nullptr};
static_assert(std::atomic<const SavedTerminal*>::is_always_lock_free);

extern "C" void onWindowResize(int) { windowResized = 1; }

// The terminal given back from a signal handler: its modes, then the bytes,
// written without waiting for a terminal that has stopped reading. Only
// async-signal-safe calls.
void giveBackFromHandler(const SavedTerminal& t) {
  ::tcsetattr(t.termiosFd, TCSANOW, &t.saved);
  posix::writeWithoutWaiting(t.outputFd, terminalRestoreBytes);
  if (t.paletteChanged != 0) posix::writeWithoutWaiting(t.outputFd, paletteRestoreBytes);
}

void giveBackBeforeDeath(const void* terminal) { giveBackFromHandler(*static_cast<const SavedTerminal*>(terminal)); }

// A stop from outside (SIGTSTP; in raw mode Ctrl-Z is an ordinary key):
// the terminal is given back while the program is stopped, and taken over
// again when it continues. Only async-signal-safe calls.
extern "C" void onStop(int) {
  const int savedErrno = errno;
  if (const SavedTerminal* t = takenTerminal.load()) giveBackFromHandler(*t);
  // Stop for real: the default action, with the signal unblocked (it is
  // blocked while its handler runs); this returns once the program continues.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction mine {};
  ::sigaction(SIGTSTP, &byDefault, &mine);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(SIGTSTP, &mine, nullptr);
  if (const SavedTerminal* t = takenTerminal.load()) {
    ::tcsetattr(t->termiosFd, TCSANOW, &t->raw);
    posix::writeWithoutWaiting(t->outputFd, terminalTakeOverBytes);
  }
  resumedAfterStop = 1;
  errno = savedErrno;
}

}  // namespace

bool TerminalHandover::take(int termiosFd, int outputFd, std::string& whyNot) {
  if (taken_) return true;
  terminal_.termiosFd = termiosFd;
  terminal_.outputFd = outputFd;
  terminal_.paletteChanged = 0;
  if (::tcgetattr(termiosFd, &terminal_.saved) != 0) {
    whyNot = std::string("the terminal's modes cannot be read: ") + std::strerror(errno);
    return false;
  }
  terminal_.raw = rawMode(terminal_.saved);

  takenTerminal.store(&terminal_);
  lastWish_.emplace(giveBackBeforeDeath, &terminal_);
  windowResized = 0;
  winch_.emplace(SIGWINCH, onWindowResize, SA_RESTART);
  resumedAfterStop = 0;
  struct sigaction found {};
  ::sigaction(SIGTSTP, nullptr, &found);
  if (found.sa_handler != SIG_IGN) stop_.emplace(SIGTSTP, onStop, SA_RESTART);  // a shell without job control ignores it: so do we
  ::tcsetattr(termiosFd, TCSANOW, &terminal_.raw);
  taken_ = true;
  return true;
}

void TerminalHandover::giveBack() {
  if (!taken_) return;
  taken_ = false;
  ::tcsetattr(terminal_.termiosFd, TCSANOW, &terminal_.saved);
  takenTerminal.store(nullptr);
  lastWish_.reset();
  winch_.reset();
  stop_.reset();
}

bool TerminalHandover::takeResize(bool& resumed) {
  resumed = resumedAfterStop != 0;
  if (resumed) {
    resumedAfterStop = 0;
    windowResized = 1;
  }
  if (windowResized == 0) return false;
  windowResized = 0;
  return true;
}

}  // namespace firedemo::terminal
