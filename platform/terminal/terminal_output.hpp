#pragma once
// The terminal drawn on, written without ever holding a frame up: a
// non-blocking description of its own, sends bounded by a deadline and cut
// short by an end signal, and the tail of a frame the terminal has not taken
// in yet.

#include <chrono>
#include <string>
#include <string_view>

namespace firedemo::terminal {

class TerminalOutput {
 public:
  using SteadyClock = std::chrono::steady_clock;

  TerminalOutput() = default;
  ~TerminalOutput() { close(); }
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Opens a description of its own on the terminal `fd` shows, non-blocking,
  // so a slow terminal never holds a frame up and the shell's description is
  // untouched. When the terminal cannot be opened anew, a duplicate of `fd`
  // (blocking, so the shell's description is not changed): its writes may
  // wait for the terminal beyond the deadline, until an end signal.
  void open(int fd);
  void close();

  // Writes the bytes, waiting for the terminal to take them until the
  // deadline or an end signal; what is left then is kept as the unsent tail.
  // True when all went.
  bool send(std::string_view bytes, SteadyClock::time_point deadline);

  // The last bytes, as the terminal is given back, whatever ended the run.
  // A frame cut short is first finished to the end of the sequence being
  // sent where that is near (else the string being sent is ended there),
  // then `afterCut` follows, then `bytes`. They wait up to `wait` for the
  // terminal, and once an end signal came no longer than the terminal goes
  // without taking any (on the blocking duplicate, not at all). What the
  // terminal has not taken by then is dropped from its output queue (the
  // rest of the last frame, cut anywhere) and ST, `afterCut` and `bytes`
  // are written at once.
  void sendLast(std::string_view bytes, std::string_view afterCut, SteadyClock::duration wait);

  // Sends the unsent tail first; true when nothing is left of it.
  bool finishUnsent(SteadyClock::time_point deadline);
  void dropUnsent() { unsent_.clear(); }

  // The terminal hung up: nothing more can be shown.
  bool gone() const { return gone_; }

 private:
  // What is left of `bytes` once the deadline passed (or, when
  // `endSignalStops`, an end signal came); nothing when the terminal is gone.
  std::string_view write(std::string_view bytes, SteadyClock::time_point deadline, bool endSignalStops);

  int fd_ = -1;
  bool blocking_ = false;
  std::string unsent_;
  bool gone_ = false;
};

}  // namespace firedemo::terminal
