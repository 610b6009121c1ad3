#pragma once
// Signals, in one place for both programs.
//
// - End signals (SIGTERM and SIGHUP, and what else a program asks) record
//   their number and wake every wait of the program (one found ignored at
//   the start stays ignored, as under nohup, except SIGTERM, which always
//   ends the run): the waits below listen
//   to a wake-up descriptor that becomes readable at the first end signal and
//   stays so. A second end signal, or one while an EndSignals::AtOnce lives
//   (around a library call that cannot be interrupted), ends the process at
//   once, as a fatal signal does.
// - Every other signal whose default action ends the process is fatal: the
//   last wishes (LastWish: a terminal to give back, temporary files to
//   remove) are carried out, then the process dies by that signal. A signal
//   found ignored at the start stays ignored.
// - SIGPIPE and SIGXFSZ raised by the kernel at a write of this process are
//   neither fatal nor an end, even when made end signals: the write fails
//   with EPIPE or EFBIG instead and the program reports it. Sent from
//   outside, they are fatal or an end as the others.
// - A write that an end signal always cuts short; the other writes and the
//   waits that an end signal wakes are in io.hpp.
//
// Signal handlers reach the program only through state of static storage
// kept in signals.cpp: the end flag, the wake-up pipe and the last wishes.

#include <csignal>
#include <deque>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <sys/types.h>

namespace firedemo::posix {

// One write(2) on a blocking descriptor that an end signal always cuts
// short, even one that arrives just before the call: then -1 with EINTR, or
// the count written so far. Once an end signal came, -1 with EINTR at once.
ssize_t writeUnlessEnded(int fd, std::string_view bytes);

// A signal's action for as long as this object lives; the previous action
// comes back when it is destroyed. `handler` may be SIG_IGN or SIG_DFL.
class ScopedSignalAction {
 public:
  using Handler = void (*)(int);
  using InfoHandler = void (*)(int, siginfo_t*, void*);
  ScopedSignalAction(int signal, Handler handler, int flags = 0);
  // SA_SIGINFO, every catchable signal blocked while the handler runs.
  ScopedSignalAction(int signal, InfoHandler handler, int flags = 0);
  ~ScopedSignalAction();
  ScopedSignalAction(const ScopedSignalAction&) = delete;
  ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

  // The action found when this one was set.
  const struct sigaction& previous() const { return previous_; }

 private:
  int signal_;
  struct sigaction previous_ {};
};

// Every signal whose default action ends the process and that a handler can
// catch: the standard ones and the real-time ones.
std::span<const int> terminatingSignals();

// Handlers that make each terminating signal found with its default action
// fatal, as above, for as long as this object lives. EndSignals and LastWish
// hold one; a program need not make its own.
class FatalSignals {
 public:
  FatalSignals();
  FatalSignals(const FatalSignals&) = delete;
  FatalSignals& operator=(const FatalSignals&) = delete;

 private:
  std::deque<ScopedSignalAction> actions_;
};

// A last wish: `action(context)` is called once, from the signal handler,
// before the process dies of a signal, for as long as this object lives.
// Only async-signal-safe calls in `action`. At most four at a time; the
// fatal handlers are installed for as long as it lives if nothing else
// installed them. Nest them (the last made goes first).
class LastWish {
 public:
  using Action = void (*)(const void* context);
  LastWish(Action action, const void* context);
  ~LastWish();
  LastWish(const LastWish&) = delete;
  LastWish& operator=(const LastWish&) = delete;

  void carryOut() const { action_(context_); }

 private:
  Action action_;
  const void* context_;
  int slot_ = -1;
  std::optional<FatalSignals> fatal_;
};

// Carries out the last wishes, then ends the process with `status` at once,
// from any thread: for a thread that finds the program held for good in a
// library call after an end signal. Async-signal-safe.
[[noreturn]] void endNow(int status);

// The end flag and the wake-up. While an EndSignals lives, each of its
// signals (but those found ignored, SIGTERM aside) records its number
// instead of ending the process, and writes to
// the wake-up pipe; no SA_RESTART, so a blocking call is cut short too. The
// other terminating signals are fatal meanwhile. One EndSignals at a time.
class EndSignals {
 public:
  explicit EndSignals(std::initializer_list<int> signals);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // The first end signal received, 0 if none.
  static int received();

  // Readable from the first end signal on (never drained); -1 while no
  // EndSignals lives. The waits below listen to it.
  static int wakeDescriptor();

  // `signal` is an end signal too while the returned action lives (the
  // "Hit any key" prompt makes Ctrl-C one).
  static ScopedSignalAction also(int signal);

  // While one lives, an end signal ends the process at once (the last wishes
  // first): around library calls that retry after an interruption.
  class AtOnce {
   public:
    AtOnce();
    ~AtOnce();
    AtOnce(const AtOnce&) = delete;
    AtOnce& operator=(const AtOnce&) = delete;
  };

 private:
  std::deque<ScopedSignalAction> actions_;
  std::optional<FatalSignals> fatal_;
};

}  // namespace firedemo::posix
