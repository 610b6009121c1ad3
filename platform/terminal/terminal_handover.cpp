#include "platform/terminal/terminal_handover.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/terminal/terminal_modes.hpp"

namespace firedemo::terminal {
namespace {

// The ways signal handlers reach the handover, all lock-free:
// - windowResized is set by the SIGWINCH handler and cleared by takeResize().
// - resumedAfterStop is set by the SIGTSTP handler once the program
//   continues, and cleared by takeResize().
// - crashRestore points at the taken terminal while the handlers are
//   installed; the crash handler that takes it restores, so a second crash
//   does not restore twice.
volatile std::sig_atomic_t windowResized = 0;
volatile std::sig_atomic_t resumedAfterStop = 0;
std::atomic<const SavedTerminal*> crashRestore{nullptr};
static_assert(std::atomic<const SavedTerminal*>::is_always_lock_free);

constexpr int crashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

extern "C" void onWindowResize(int) { windowResized = 1; }

// Only async-signal-safe calls: write(2), tcsetattr, raise.
extern "C" void onCrash(int signal) {
  if (const SavedTerminal* t = crashRestore.exchange(nullptr)) {
    posix::writeAll(t->outputFd, terminalRestoreBytes);
    ::tcsetattr(t->termiosFd, TCSANOW, &t->saved);
  }
  // SA_RESETHAND made the action the default again: die by the same signal,
  // delivered as soon as the handler returns.
  ::raise(signal);
}

// A stop from outside (SIGTSTP; in raw mode Ctrl-Z is an ordinary key):
// the terminal is given back while the program is stopped, and taken over
// again when it continues. Only async-signal-safe calls.
extern "C" void onStop(int) {
  const int savedErrno = errno;
  if (const SavedTerminal* t = crashRestore.load()) {
    posix::writeAll(t->outputFd, terminalRestoreBytes);
    ::tcsetattr(t->termiosFd, TCSANOW, &t->saved);
  }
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
  if (const SavedTerminal* t = crashRestore.load()) {
    ::tcsetattr(t->termiosFd, TCSANOW, &t->raw);
    posix::writeAll(t->outputFd, terminalTakeOverBytes);
  }
  resumedAfterStop = 1;
  errno = savedErrno;
}

}  // namespace

bool TerminalHandover::take(int termiosFd, int outputFd, std::string& whyNot) {
  if (taken_) return true;
  terminal_.termiosFd = termiosFd;
  terminal_.outputFd = outputFd;
  if (::tcgetattr(termiosFd, &terminal_.saved) != 0) {
    whyNot = std::string("the terminal's modes cannot be read: ") + std::strerror(errno);
    return false;
  }
  terminal_.raw = rawMode(terminal_.saved);

  crashRestore.store(&terminal_);
  for (std::size_t i = 0; i < std::size(crashSignals); ++i) crash_[i].emplace(crashSignals[i], onCrash, SA_RESETHAND);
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
  crashRestore.store(nullptr);
  for (auto& c : crash_) c.reset();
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
