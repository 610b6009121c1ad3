// The signals of the POSIX layer, each in a forked child: an end signal
// wakes every kind of wait, a second one (or one around a call that cannot
// be interrupted) ends the process after the last wishes, every other
// terminating signal carries out the last wishes and kills, and a write's
// own SIGPIPE or SIGXFSZ does not.

#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/support/child_process.hpp"
#include "tests/support/default_signals.hpp"

namespace firedemo::posix {
namespace {

using namespace std::chrono_literals;
using testing::describe;
using testing::waitForEnd;
using testing::waitUntilAsleep;

// Bound on the time from the signal to the child's end: far above what an
// end takes (a few milliseconds), far below the waits cut short.
constexpr auto promptly = 500ms;

// Runs `body` in a child and returns its pid; the child exits with what
// `body` returns.
template <class Body>
pid_t child(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

std::string nameOf(int signal) {
  const char* name = sigabbrev_np(signal);
  return name != nullptr ? name : "RT" + std::to_string(signal);
}

// The child's last wish: one byte into a pipe the test reads.
void writeWish(const void* fd) {
  const char w = 'W';
  [[maybe_unused]] const ssize_t n = ::write(*static_cast<const int*>(fd), &w, 1);
}

bool wishCarriedOut(int readFd) {
  ::fcntl(readFd, F_SETFL, O_NONBLOCK);
  char c = 0;
  return ::read(readFd, &c, 1) == 1 && c == 'W';
}

struct Pipe {
  Pipe() {
    if (::pipe(fds) != 0) std::abort();
  }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2];
};

TEST(EndSignals, WakeEveryKindOfWait) {
  struct Case {
    const char* wait;
    bool (*cutShort)(int readFd, int writeFd);  // in the child, after the wait returned
  };
  const Case cases[] = {
      {"sleep", [](int, int) { return !sleepUntil(SteadyClock::now() + 30s); }},
      {"input without a limit", [](int r, int) { return waitFor(r, POLLIN, std::nullopt) == WaitResult::ended; }},
      {"input with a deadline",
       [](int r, int) { return waitFor(r, POLLIN, SteadyClock::now() + 30s) == WaitResult::ended; }},
      {"blocking write to a full pipe",
       [](int, int w) {
         const std::string block(65536, 'x');
         while (writeUnlessEnded(w, block) > 0) {
         }
         return errno == EINTR && EndSignals::received() == SIGTERM;
       }},
  };
  for (const Case& c : cases) {
    Pipe pipe;
    const pid_t pid = child([&] {
      const EndSignals ends{SIGTERM};
      return c.cutShort(pipe.fds[0], pipe.fds[1]) ? 0 : 1;
    });
    ASSERT_TRUE(waitUntilAsleep(pid, 5s)) << c.wait;
    ::kill(pid, SIGTERM);
    const auto end = waitForEnd(pid, 5s);
    ASSERT_TRUE(end.status) << c.wait << ": " << describe(end);
    EXPECT_TRUE(WIFEXITED(*end.status) && WEXITSTATUS(*end.status) == 0) << c.wait << ": " << describe(end);
    EXPECT_LT(end.after, promptly) << c.wait;
  }
}

TEST(EndSignals, AfterTheEndEveryWaitReturnsAtOnce) {
  const pid_t pid = child([] {
    const EndSignals ends{SIGTERM, SIGHUP};
    const auto also = EndSignals::also(SIGINT);
    ::raise(SIGINT);
    if (EndSignals::received() != SIGINT) return 1;
    Pipe pipe;
    const auto start = SteadyClock::now();
    if (sleepUntil(start + 30s)) return 2;
    if (waitFor(pipe.fds[0], POLLIN, std::nullopt) != WaitResult::ended) return 3;
    if (writeUnlessEnded(pipe.fds[1], "x") != -1 || errno != EINTR) return 4;
    if (SteadyClock::now() - start > 1s) return 5;
    return 0;
  });
  const auto end = waitForEnd(pid, 5s);
  ASSERT_TRUE(end.status) << describe(end);
  EXPECT_TRUE(WIFEXITED(*end.status) && WEXITSTATUS(*end.status) == 0) << describe(end);
}

// As nohup starts a program (SIGHUP ignored) and a shell a background job
// (SIGINT): an end signal found ignored stays so, and so after the
// EndSignals; SIGTERM alone ends the run even then.
TEST(EndSignals, OneFoundIgnoredStaysIgnoredButSigterm) {
  const pid_t pid = child([] {
    for (const int s : {SIGHUP, SIGINT, SIGTERM}) ::signal(s, SIG_IGN);
    {
      const EndSignals ends{SIGTERM, SIGHUP, SIGINT};
      ::raise(SIGHUP);
      ::raise(SIGINT);
      if (EndSignals::received() != 0) return 1;
      ::raise(SIGTERM);
      if (EndSignals::received() != SIGTERM) return 2;
    }
    struct sigaction hangUp {};
    ::sigaction(SIGHUP, nullptr, &hangUp);
    return hangUp.sa_handler == SIG_IGN ? 0 : 3;
  });
  const auto end = waitForEnd(pid, 5s);
  ASSERT_TRUE(end.status) << describe(end);
  EXPECT_TRUE(WIFEXITED(*end.status) && WEXITSTATUS(*end.status) == 0) << describe(end);
}

// A call that retries after every interruption, as some libraries' are:
// the first end signal only sets the flag, so a second one ends the
// process; inside EndSignals::AtOnce the first one does.
TEST(EndSignals, SecondSignalOrOneAtOnceEndsTheProcessAfterTheLastWishes) {
  for (const bool atOnce : {false, true}) {
    Pipe wish;
    const pid_t pid = child([&] {
      const EndSignals ends{SIGTERM, SIGHUP};
      const LastWish lastWish(writeWish, &wish.fds[1]);
      std::optional<EndSignals::AtOnce> uninterruptible;
      if (atOnce) uninterruptible.emplace();
      for (;;) ::pause();
      return 1;
    });
    ASSERT_TRUE(waitUntilAsleep(pid, 5s));
    ::kill(pid, SIGHUP);
    if (!atOnce) {
      ASSERT_TRUE(waitUntilAsleep(pid, 5s)) << "the first end signal ended it";
      ::kill(pid, SIGTERM);
    }
    const auto end = waitForEnd(pid, 5s);
    ASSERT_TRUE(end.status) << describe(end);
    EXPECT_TRUE(WIFSIGNALED(*end.status)) << describe(end);
    EXPECT_EQ(WTERMSIG(*end.status), atOnce ? SIGHUP : SIGTERM);
    EXPECT_TRUE(wishCarriedOut(wish.fds[0]));
  }
}

TEST(FatalSignals, TheHandledSignalsAreThoseWhoseDefaultEndsAProcess) {
  const std::span<const int> handled = terminatingSignals();
  const std::vector<int> ending = testing::signalsThatEndAProcess();
  ASSERT_GE(ending.size(), 20u);  // the standard's signals that end a process, and the real-time ones
  EXPECT_EQ(std::vector<int>(handled.begin(), handled.end()), ending);
}

TEST(FatalSignals, EveryTerminatingSignalCarriesOutTheLastWishesThenKills) {
  for (const int signal : testing::signalsThatEndAProcess()) {
    if (signal == SIGTERM) continue;  // the end signal here
    Pipe wish;
    const pid_t pid = child([&] {
      const EndSignals ends{SIGTERM};
      const LastWish lastWish(writeWish, &wish.fds[1]);
      for (;;) ::pause();
      return 1;
    });
    ASSERT_TRUE(waitUntilAsleep(pid, 5s));
    ::kill(pid, signal);  // from outside, even SIGPIPE and SIGXFSZ
    const auto end = waitForEnd(pid, 5s);
    ASSERT_TRUE(end.status) << nameOf(signal) << ": " << describe(end);
    EXPECT_TRUE(WIFSIGNALED(*end.status) && WTERMSIG(*end.status) == signal) << nameOf(signal) << ": " << describe(end);
    EXPECT_TRUE(wishCarriedOut(wish.fds[0])) << nameOf(signal);
  }
}

// Whether SIGPIPE and SIGXFSZ are fatal here or end signals.
TEST(FatalSignals, OwnWritesFailInsteadAndIgnoredSignalsStayIgnored) {
  char folder[] = "/tmp/firedemo-signals-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/limited";
  for (const bool endSignals : {false, true}) {
    const pid_t pid = child([&] {
      ::signal(SIGUSR1, SIG_IGN);
      std::optional<EndSignals> ends;
      if (endSignals) ends.emplace(std::initializer_list<int>{SIGTERM, SIGPIPE, SIGXFSZ});
      else ends.emplace(std::initializer_list<int>{SIGTERM});
      ::raise(SIGUSR1);
      int fds[2];
      if (::pipe(fds) != 0) return 1;
      ::close(fds[0]);
      if (::write(fds[1], "x", 1) != -1 || errno != EPIPE) return 2;
      if (::write(fds[1], "x", 1) != -1 || errno != EPIPE) return 3;  // a second time, not a second end signal
      const rlimit limit{4, 4};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const int f = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (f < 0 || ::write(f, "12345678", 8) != 4 || ::write(f, "5678", 4) != -1 || errno != EFBIG) return 4;
      return EndSignals::received() == 0 ? 0 : 5;
    });
    const auto end = waitForEnd(pid, 5s);
    ::unlink(file.c_str());
    ASSERT_TRUE(end.status) << describe(end);
    EXPECT_TRUE(WIFEXITED(*end.status) && WEXITSTATUS(*end.status) == 0) << endSignals << ": " << describe(end);
  }
  ::rmdir(folder);
}

}  // namespace
}  // namespace firedemo::posix
