#pragma once
// Signals, in one place for both programs: the end flag that SIGTERM and
// SIGHUP (and what else a program asks) raise, actions that put the previous
// one back when they go out of scope, and the one write loop that signal
// handlers may use.

#include <csignal>
#include <initializer_list>
#include <string_view>
#include <deque>

namespace firedemo::posix {

// Writes all of the bytes, retrying after interruptions; stops early when the
// descriptor fails. Async-signal-safe (write(2) only). True when all went.
bool writeAll(int fd, std::string_view bytes);

// A signal's action for as long as this object lives; the previous action
// comes back when it is destroyed. `handler` may be SIG_IGN or SIG_DFL.
class ScopedSignalAction {
 public:
  ScopedSignalAction(int signal, void (*handler)(int), int flags = 0);
  ~ScopedSignalAction();
  ScopedSignalAction(const ScopedSignalAction&) = delete;
  ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

  // The action found when this one was set.
  const struct sigaction& previous() const { return previous_; }

 private:
  int signal_;
  struct sigaction previous_ {};
};

// The end flag. While an EndSignals lives, each of its signals records its
// number instead of ending the process; no SA_RESTART, so a wait is cut
// short. One EndSignals at a time.
class EndSignals {
 public:
  explicit EndSignals(std::initializer_list<int> signals);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // The last end signal received, 0 if none.
  static int received();

 private:
  std::deque<ScopedSignalAction> actions_;
};

}  // namespace firedemo::posix
