#include "platform/posix/signals.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace firedemo::posix {
namespace {

// What the handlers share with the program; nothing else of the program has
// static storage. Written by the program only while no handler of theirs can
// run, or atomically.
// - endSignal: the first end signal, 0 before; set by the end handler.
// - wakeRead, wakeWrite: the wake-up pipe while an EndSignals lives, else -1.
// - atOnceDepth: how many EndSignals::AtOnce live.
// - blockingWrite, blockingWriter: the descriptor and the thread of a
//   writeUnlessEnded under way; made non-blocking by an end signal on that
//   thread (then madeNonBlocking is set).
// - wishes: the last wishes, carried out once each (taken by exchange).
volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t wakeRead = -1;
volatile std::sig_atomic_t wakeWrite = -1;
volatile std::sig_atomic_t atOnceDepth = 0;
std::atomic<int> blockingWrite{-1};
std::atomic<pid_t> blockingWriter{0};
std::atomic<bool> madeNonBlocking{false};
constexpr int maxWishes = 4;
std::atomic<const LastWish*> wishes[maxWishes];
static_assert(std::atomic<const LastWish*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Each last wish once, the last made first. Async-signal-safe.
void carryOutLastWishes() {
  for (int i = maxWishes - 1; i >= 0; --i) {
    if (const LastWish* wish = wishes[i].exchange(nullptr)) wish->carryOut();
  }
}

// Carries out the last wishes, then dies by `signal` with its default action
// (a core dump where that is the default). Async-signal-safe.
[[noreturn]] void dieBy(int signal) {
  carryOutLastWishes();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  // Blocked while its handler runs: pending once raised, delivered when
  // unblocked.
  ::raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal);  // not reached
}

// SIGPIPE and SIGXFSZ that the kernel sends a process at its own write
// (a pipe without reader, a file past its size limit) come as from the
// process itself; the write then fails with EPIPE or EFBIG.
bool raisedByOwnWrite(int signal, const siginfo_t* info) {
  return (signal == SIGPIPE || signal == SIGXFSZ) && info != nullptr && info->si_code == SI_USER &&
         info->si_pid == ::getpid();
}

extern "C" void onFatalSignal(int signal, siginfo_t* info, void*) {
  if (raisedByOwnWrite(signal, info)) return;
  dieBy(signal);
}

extern "C" void onEndSignal(int signal, siginfo_t* info, void*) {
  if (raisedByOwnWrite(signal, info)) return;  // the write reports it
  if (endSignal != 0 || atOnceDepth != 0) dieBy(signal);
  const int savedErrno = errno;
  endSignal = signal;
  if (wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);  // full: it is readable anyway
  }
  // A blocking write about to start on this thread returns at once instead.
  const int fd = blockingWrite.load();
  if (fd >= 0 && blockingWriter.load() == ::gettid()) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
      madeNonBlocking.store(true);
    }
  }
  errno = savedErrno;
}

bool isOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 &&
         (action.sa_sigaction == onFatalSignal || action.sa_sigaction == onEndSignal);
}

}  // namespace

void endNow(int status) {
  carryOutLastWishes();
  ::_exit(status);
}

ssize_t writeUnlessEnded(int fd, std::string_view bytes) {
  // Marked before the flag is looked at: an end signal from here on either
  // is seen below or makes the descriptor non-blocking first.
  blockingWriter.store(::gettid());
  blockingWrite.store(fd);
  ssize_t n = -1;
  int error = EINTR;
  if (endSignal == 0) {
    n = ::write(fd, bytes.data(), bytes.size());
    error = errno;
  }
  blockingWrite.store(-1);
  if (madeNonBlocking.exchange(false)) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) error = EINTR;
  }
  errno = error;
  return n;
}

ScopedSignalAction::ScopedSignalAction(int signal, Handler handler, int flags) : signal_(signal) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_, &action, &previous_);
}

ScopedSignalAction::ScopedSignalAction(int signal, InfoHandler handler, int flags) : signal_(signal) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = flags | SA_SIGINFO;
  ::sigaction(signal_, &action, &previous_);
}

ScopedSignalAction::~ScopedSignalAction() { ::sigaction(signal_, &previous_, nullptr); }

std::span<const int> terminatingSignals() {
  static const std::vector<int> all = [] {
    std::vector<int> s{SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                       SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                       SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int r = SIGRTMIN; r <= SIGRTMAX; ++r) s.push_back(r);
    return s;
  }();
  return all;
}

FatalSignals::FatalSignals() {
  for (const int s : terminatingSignals()) {
    struct sigaction found {};
    if (::sigaction(s, nullptr, &found) != 0) continue;
    // Ignored from the start, or already ours (an end signal, or fatal).
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) continue;
    if (isOurs(found)) continue;
    actions_.emplace_back(s, onFatalSignal);
  }
}

LastWish::LastWish(Action action, const void* context) : action_(action), context_(context) {
  for (int i = 0; i < maxWishes && slot_ < 0; ++i) {
    const LastWish* none = nullptr;
    if (wishes[i].compare_exchange_strong(none, this)) slot_ = i;
  }
  if (slot_ < 0) std::abort();  // more than maxWishes at a time
  fatal_.emplace();
}

LastWish::~LastWish() {
  const LastWish* self = this;
  wishes[slot_].compare_exchange_strong(self, nullptr);
  fatal_.reset();
}

EndSignals::EndSignals(std::initializer_list<int> signals) {
  endSignal = 0;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = pipe[0];
    wakeWrite = pipe[1];
  }
  for (const int s : signals) {
    // One found ignored stays ignored (nohup's SIGHUP, a background job's
    // SIGINT), except SIGTERM: how a session or a service manager asks a
    // program to stop.
    struct sigaction found {};
    if (s != SIGTERM && ::sigaction(s, nullptr, &found) == 0 && (found.sa_flags & SA_SIGINFO) == 0 &&
        found.sa_handler == SIG_IGN)
      continue;
    actions_.emplace_back(s, onEndSignal);
  }
  fatal_.emplace();
}

EndSignals::~EndSignals() {
  fatal_.reset();
  actions_.clear();
  const int read = wakeRead, write = wakeWrite;
  wakeRead = -1;
  wakeWrite = -1;
  if (read >= 0) ::close(read);
  if (write >= 0) ::close(write);
}

int EndSignals::received() { return endSignal; }

int EndSignals::wakeDescriptor() { return wakeRead; }

ScopedSignalAction EndSignals::also(int signal) { return ScopedSignalAction(signal, onEndSignal); }

EndSignals::AtOnce::AtOnce() { atOnceDepth = atOnceDepth + 1; }
EndSignals::AtOnce::~AtOnce() { atOnceDepth = atOnceDepth - 1; }

}  // namespace firedemo::posix
