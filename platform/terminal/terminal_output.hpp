#pragma once
// The terminal drawn on, written without ever holding a frame up: a
// non-blocking description of its own, sends bounded by a deadline, and the
// tail of a frame the terminal has not taken in yet.

#include <chrono>
#include <string>
#include <string_view>

namespace firedemo::terminal {

class TerminalOutput {
 public:
  using Clock = std::chrono::steady_clock;

  TerminalOutput() = default;
  ~TerminalOutput() { close(); }
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Opens a description of its own on the terminal `fd` shows, non-blocking,
  // so a slow terminal never holds a frame up and the shell's description is
  // untouched; without a name to open it by, a duplicate of `fd` (blocking,
  // so the shell's description is not changed).
  void open(int fd);
  void close();

  // Writes the bytes, waiting for the terminal to take them until the
  // deadline; what is left then is kept as the unsent tail. True when all
  // went.
  bool send(std::string_view bytes, Clock::time_point deadline);

  // Sends the unsent tail first; true when nothing is left of it.
  bool finishUnsent(Clock::time_point deadline);
  void dropUnsent() { unsent_.clear(); }

  // The terminal hung up: nothing more can be shown.
  bool gone() const { return gone_; }

 private:
  int fd_ = -1;
  std::string unsent_;
  bool gone_ = false;
};

}  // namespace firedemo::terminal
