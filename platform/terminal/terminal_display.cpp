#include "platform/terminal/terminal_display.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/terminal/frame_encoder.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/terminal_modes.hpp"

namespace firedemo::terminal {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A lone Esc is told from the start of a sequence by this wait for the next byte.
constexpr auto loneEscapeWait = std::chrono::milliseconds(50);
// At the end, how long the restoring bytes may wait for the terminal.
constexpr auto finalWriteWait = std::chrono::milliseconds(1000);

// What a crash or stop handler needs to give the terminal back (and, after
// a stop, to take it over again).
struct CrashRestore {
  termios saved{};
  termios raw{};
  int termiosFd = -1;
  int outputFd = -1;
};

// The ways signal handlers reach the display, all lock-free:
// - windowResized is set by the SIGWINCH handler and cleared by present().
// - resumed is set by the SIGTSTP handler once the program continues, and
//   cleared by present(), which then draws the whole picture again.
// - crashRestore points at the open display's CrashRestore while its crash
//   handlers are installed; the handler that takes it restores, so a second
//   crash does not restore twice.
volatile std::sig_atomic_t windowResized = 0;
volatile std::sig_atomic_t resumed = 0;
std::atomic<const CrashRestore*> crashRestore{nullptr};
static_assert(std::atomic<const CrashRestore*>::is_always_lock_free);

constexpr int crashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

extern "C" void onWindowResize(int) { windowResized = 1; }

// Async-signal-safe: write(2) only.
void writeFromHandler(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Only async-signal-safe calls: write(2), tcsetattr, raise.
extern "C" void onCrash(int signal) {
  if (const CrashRestore* r = crashRestore.exchange(nullptr)) {
    writeFromHandler(r->outputFd, terminalRestoreBytes);
    ::tcsetattr(r->termiosFd, TCSANOW, &r->saved);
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
  if (const CrashRestore* r = crashRestore.load()) {
    writeFromHandler(r->outputFd, terminalRestoreBytes);
    ::tcsetattr(r->termiosFd, TCSANOW, &r->saved);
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
  if (const CrashRestore* r = crashRestore.load()) {
    ::tcsetattr(r->termiosFd, TCSANOW, &r->raw);
    writeFromHandler(r->outputFd, terminalTakeOverBytes);
  }
  resumed = 1;
  errno = savedErrno;
}

bool sizeOf(int fd, int& columns, int& rows) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

int environmentNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v != nullptr ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

class TerminalDisplay final : public Display {
 public:
  explicit TerminalDisplay(const TerminalOptions& options) : options_(options) {}
  ~TerminalDisplay() override { restore(); }

  bool openMode(std::string& whyNot) override;
  void present(const Screen& screen) override;
  void collectKeys(KeystrokeQueue& buffer) override;
  void restore() override;

 private:
  bool send(std::string_view bytes, SteadyClock::time_point deadline);
  bool readKeys();

  TerminalOptions options_;
  bool open_ = false;
  CrashRestore crash_;
  // A file description of our own on the terminal, non-blocking, so a slow
  // terminal never holds a frame up and the shell's description is untouched.
  int frameFd_ = -1;
  std::optional<FrameEncoder> encoder_;
  std::string unsent_;  // the end of the last frame, not yet taken by the terminal
  bool outputGone_ = false;

  TerminalKeyDecoder decoder_;
  std::vector<Keystroke> decoded_;  // decoded, not yet in the keyboard buffer
  std::size_t decodedNext_ = 0;
  SteadyClock::time_point lastInput_{};
  bool inputGone_ = false;

  struct sigaction previousWinch_ {};
  struct sigaction previousStop_ {};
  struct sigaction previousCrash_[std::size(crashSignals)]{};
};

bool TerminalDisplay::openMode(std::string& whyNot) {
  if (open_) return true;
  const int out = options_.outputFd;
  if (::isatty(out) != 1) {
    whyNot = "standard output is not a terminal";
    return false;
  }
  // Raw mode goes on the terminal keys come from; when standard input is
  // redirected, on the one drawn on, so typing there neither echoes into the
  // picture nor sends signals.
  crash_.termiosFd = options_.readKeys ? options_.inputFd : out;
  crash_.outputFd = out;
  if (::tcgetattr(crash_.termiosFd, &crash_.saved) != 0) {
    whyNot = std::string("the terminal's modes cannot be read: ") + std::strerror(errno);
    return false;
  }
  int columns = 0, rows = 0;
  if (!sizeOf(out, columns, rows)) {
    columns = environmentNumber("COLUMNS", 80);
    rows = environmentNumber("LINES", 24);
  }
  const bool trueColour = options_.trueColour.value_or(supportsTrueColour(std::getenv("COLORTERM")));
  encoder_.emplace(columns, rows, trueColour);

  if (const char* path = ::ttyname(out)) frameFd_ = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (frameFd_ < 0) {
    // No name to open it by: a duplicate shares the description, so it
    // stays blocking rather than change the shell's.
    frameFd_ = ::fcntl(out, F_DUPFD_CLOEXEC, 3);
  }

  crashRestore.store(&crash_);
  for (std::size_t i = 0; i < std::size(crashSignals); ++i) {
    struct sigaction crash {};
    crash.sa_handler = onCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    ::sigaction(crashSignals[i], &crash, &previousCrash_[i]);
  }
  windowResized = 0;
  struct sigaction winch {};
  winch.sa_handler = onWindowResize;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &winch, &previousWinch_);

  crash_.raw = rawMode(crash_.saved);
  resumed = 0;
  struct sigaction stop {};
  ::sigaction(SIGTSTP, nullptr, &previousStop_);
  if (previousStop_.sa_handler != SIG_IGN) {  // a shell without job control ignores it: so do we
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &stop, nullptr);
  }
  ::tcsetattr(crash_.termiosFd, TCSANOW, &crash_.raw);
  open_ = true;
  send(terminalTakeOverBytes, SteadyClock::now() + options_.outputWait);
  return true;
}

// Writes the bytes, waiting for the terminal to take them until the
// deadline; what is left then is kept in unsent_. True when all went.
bool TerminalDisplay::send(std::string_view bytes, SteadyClock::time_point deadline) {
  while (!bytes.empty() && !outputGone_) {
    const ssize_t n = ::write(frameFd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
      if (wait.count() <= 0) break;
      pollfd p{frameFd_, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(wait.count()));
      continue;
    }
    outputGone_ = true;  // the terminal hung up: nothing more can be shown
  }
  unsent_.assign(outputGone_ ? std::string_view{} : bytes);
  return unsent_.empty();
}

void TerminalDisplay::present(const Screen& screen) {
  if (!open_ || outputGone_) return;
  const auto deadline = SteadyClock::now() + options_.outputWait;
  if (resumed != 0) {
    // Stopped and continued: the terminal was cleared meanwhile, and may
    // have changed size.
    resumed = 0;
    unsent_.clear();
    windowResized = 1;
  }
  if (windowResized != 0) {
    windowResized = 0;
    encoder_->redrawAll();
    int columns = 0, rows = 0;
    if (sizeOf(options_.outputFd, columns, rows)) encoder_->resize(columns, rows);
  }
  // A frame the terminal has not taken in whole is finished first, and no
  // new frame is queued behind it: a slow terminal skips frames rather than
  // fall behind. The encoder compares with the last frame it encoded, which
  // is what the terminal shows once the rest has gone.
  if (!unsent_.empty()) {
    const std::string rest = std::move(unsent_);
    if (!send(rest, deadline)) return;
  }
  send(encoder_->encode(screen.pixels(), screen.palette()), deadline);
}

// Reads and decodes what the terminal has sent; true when any byte came.
bool TerminalDisplay::readKeys() {
  if (inputGone_) return false;
  bool any = false;
  char bytes[256];
  for (;;) {
    // VMIN = 0 and VTIME = 0: read returns at once, 0 when nothing is there.
    const ssize_t n = ::read(options_.inputFd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) inputGone_ = true;
      break;
    }
    if (n == 0) break;
    any = true;
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), decoded_);
    if (n < static_cast<ssize_t>(sizeof bytes)) break;
  }
  return any;
}

void TerminalDisplay::collectKeys(KeystrokeQueue& buffer) {
  if (!open_ || !options_.readKeys) return;
  // Keys stay in the terminal's own input queue until the buffer has room
  // for what was decoded before, so typed-ahead keys keep their order and
  // none is dropped here.
  if (decodedNext_ == decoded_.size()) {
    decoded_.clear();
    decodedNext_ = 0;
    const auto now = SteadyClock::now();
    if (readKeys()) {
      lastInput_ = now;
    } else if (decoder_.pending() && now - lastInput_ >= loneEscapeWait) {
      decoder_.timeout(decoded_);
    }
  }
  while (decodedNext_ < decoded_.size() && buffer.size() < KeystrokeQueue::capacity) {
    buffer.push(decoded_[decodedNext_++]);
  }
}

void TerminalDisplay::restore() {
  if (!open_) return;
  open_ = false;
  // The rest of an unfinished frame is dropped: the screen is cleared anyway.
  // The restoring bytes begin with CAN, which ends a sequence it cut short.
  unsent_.clear();
  send(terminalRestoreBytes, SteadyClock::now() + finalWriteWait);
  ::tcsetattr(crash_.termiosFd, TCSANOW, &crash_.saved);

  crashRestore.store(nullptr);
  for (std::size_t i = 0; i < std::size(crashSignals); ++i) ::sigaction(crashSignals[i], &previousCrash_[i], nullptr);
  ::sigaction(SIGWINCH, &previousWinch_, nullptr);
  ::sigaction(SIGTSTP, &previousStop_, nullptr);
  if (frameFd_ >= 0) ::close(frameFd_);
  frameFd_ = -1;
}

}  // namespace

std::unique_ptr<Display> makeTerminalDisplay(const TerminalOptions& options) {
  return std::make_unique<TerminalDisplay>(options);
}

}  // namespace firedemo::terminal
