#pragma once
// Taking the terminal over and giving it back: its modes saved and put into
// raw mode, the bytes that give it back composed, and the handlers that
// give it back when a signal ends the process or stops it from outside
// (and take it again when the program continues) and that note a change of
// size.

#include <array>
#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>

#include "platform/posix/signals.hpp"
#include "platform/terminal/key_decoder.hpp"

namespace firedemo::terminal {

// The bytes that give the terminal back, as a handler writes them: what
// ends a frame cut short, then the restoring bytes from `restoreAt` on.
struct RestoringBytes {
  std::string bytes;
  std::size_t restoreAt = 0;
};

// What a signal handler needs to give the terminal back (and, after
// a stop, to take it over again).
struct SavedTerminal {
  termios saved{};
  termios raw{};
  int termiosFd = -1;
  int outputFd = -1;  // -1: nothing drawn, only the modes to give back
  // Two compositions, so that composing anew never changes the one a
  // handler may be writing; `current` is the one in force.
  std::array<RestoringBytes, 2> restoring;
  std::atomic<int> current{0};
};
static_assert(std::atomic<int>::is_always_lock_free);

class TerminalHandover {
 public:
  TerminalHandover() = default;
  ~TerminalHandover() { giveBack(); }
  TerminalHandover(const TerminalHandover&) = delete;
  TerminalHandover& operator=(const TerminalHandover&) = delete;

  // Saves the modes of `termiosFd`, installs the handlers and sets raw mode
  // there; the bytes that hide the cursor are for the caller to send. False,
  // with the reason, when the modes cannot be read. One at a time.
  bool take(int termiosFd, int outputFd, std::string& whyNot);

  // Puts the saved modes back and the handlers found before. The caller
  // sends restoreBytes() first.
  void giveBack();

  bool taken() const { return taken_; }

  // The one place the bytes that give the terminal back are composed, for
  // the normal end (restoreBytes) and for the handlers alike: CAN, then
  // `removal` (what takes the picture away), terminalRestoreBytes, and with
  // `palette` (the palette mode: the entries the terminal reported) the
  // palette as it was; `afterCut` ends a frame cut short before them. Until
  // the first call, terminalRestoreBytes alone.
  void composeRestore(std::string_view removal, std::string_view afterCut, const ReportedPalette* palette);
  std::string_view restoreBytes() const { return composed().substr(current().restoreAt); }
  // What ends a frame cut short, for TerminalOutput::sendLast.
  std::string_view afterCutBytes() const;

  // True once each time the terminal changed size, or the program continued
  // after a stop (the terminal was cleared meanwhile: `resumed` is set too).
  bool takeResize(bool& resumed);

 private:
  const RestoringBytes& current() const { return terminal_.restoring[static_cast<std::size_t>(terminal_.current.load())]; }
  std::string_view composed() const { return current().bytes; }

  bool taken_ = false;
  SavedTerminal terminal_;
  std::optional<posix::ScopedSignalAction> winch_, stop_;
  std::optional<posix::LastWish> lastWish_;
};

}  // namespace firedemo::terminal
