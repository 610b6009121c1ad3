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

// The terminal given back from a signal handler: its modes, then what it
// has not read yet of the output dropped (the rest of a frame, cut
// anywhere), so the restoring bytes find room even when it has stopped
// reading, then they are written without waiting, after what ends the cut
// sequence. Only async-signal-safe calls.
void giveBackFromHandler(const SavedTerminal& t) {
  ::tcsetattr(t.termiosFd, TCSANOW, &t.saved);
  if (t.outputFd < 0) return;
  ::tcflush(t.outputFd, TCOFLUSH);
  posix::writeWithoutWaiting(t.outputFd, t.restoring[static_cast<std::size_t>(t.current.load())].bytes);
}

constexpr std::string_view stringTerminator = "\x1b\\";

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
  composeRestore({}, {}, nullptr);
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

void TerminalHandover::composeRestore(std::string_view removal, std::string_view afterCut,
                                      const ReportedPalette* palette) {
  // Into the composition not in force, then made the one in force.
  const int next = 1 - terminal_.current.load();
  RestoringBytes& r = terminal_.restoring[static_cast<std::size_t>(next)];
  // ST ends any string a cut left open (CAN would too, where terminals
  // honour it in strings), then what the picture needs to end a cut frame.
  r.bytes.assign(stringTerminator).append(afterCut);
  r.restoreAt = r.bytes.size();
  if (!removal.empty()) r.bytes.append("\x18").append(removal);
  r.bytes.append(terminalRestoreBytes);
  if (palette != nullptr) r.bytes.append(paletteRestoreBytes(*palette));
  terminal_.current.store(next);
}

std::string_view TerminalHandover::afterCutBytes() const {
  return composed().substr(stringTerminator.size(), current().restoreAt - stringTerminator.size());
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
