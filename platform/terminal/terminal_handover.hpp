#pragma once
// Taking the terminal over and giving it back: its modes saved and put into
// raw mode, the cursor hidden, and the handlers that give it back when a
// signal ends the process or stops it from outside (and take it again when
// the program continues) and that note a change of size.

#include <csignal>
#include <optional>
#include <string>
#include <termios.h>

#include "platform/posix/signals.hpp"

namespace firedemo::terminal {

// What a signal handler needs to give the terminal back (and, after
// a stop, to take it over again).
struct SavedTerminal {
  termios saved{};
  termios raw{};
  int termiosFd = -1;
  int outputFd = -1;
  // Set once the terminal's palette is to be changed: it is reset too.
  volatile std::sig_atomic_t paletteChanged = 0;
};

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
  // sends terminalRestoreBytes first.
  void giveBack();

  bool taken() const { return taken_; }

  // The terminal's palette is about to be changed: from now on the handlers
  // reset it as they give the terminal back (paletteRestoreBytes).
  void notePaletteChange() { terminal_.paletteChanged = 1; }

  // True once each time the terminal changed size, or the program continued
  // after a stop (the terminal was cleared meanwhile: `resumed` is set too).
  bool takeResize(bool& resumed);

 private:
  bool taken_ = false;
  SavedTerminal terminal_;
  std::optional<posix::ScopedSignalAction> winch_, stop_;
  std::optional<posix::LastWish> lastWish_;
};

}  // namespace firedemo::terminal
