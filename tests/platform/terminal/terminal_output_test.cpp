// The terminal's writes when the terminal has stopped reading: an end signal
// cuts them short, whether the output is a description of its own
// (non-blocking, waits with a deadline) or the blocking duplicate.

#include "platform/terminal/terminal_output.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/signals.hpp"
#include "platform/terminal/terminal_modes.hpp"
#include "tests/support/child_process.hpp"

namespace firedemo::terminal {
namespace {

using namespace std::chrono_literals;
using testing::describe;

// The writer's side and the side nobody reads.
struct Output {
  int writer = -1, unread = -1;
};

Output pseudoTerminal() {  // opened anew by name: non-blocking, with a deadline
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
  return {::open(::ptsname(master), O_RDWR | O_NOCTTY), master};
}

Output pipeOutput() {  // no name: opened anew through /proc/self/fd
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  return {fds[1], fds[0]};
}

Output socketOutput() {  // cannot be opened anew: the blocking duplicate
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  return {fds[0], fds[1]};
}

TEST(TerminalOutput, EndSignalCutsAWriteToATerminalThatStoppedReadingShort) {
  const std::pair<const char*, Output (*)()> cases[] = {
      {"pseudo-terminal", pseudoTerminal}, {"pipe", pipeOutput}, {"socket", socketOutput}};
  for (const auto& [name, make] : cases) {
    const Output output = make();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const posix::EndSignals ends{SIGTERM};
      TerminalOutput terminal;
      terminal.open(output.writer);
      const bool all = terminal.send(std::string(8 << 20, 'x'), TerminalOutput::SteadyClock::now() + 30s);
      terminal.sendLast(terminalRestoreBytes, {}, 1000ms);  // given up soon once ended
      ::_exit(all ? 1 : 0);
    }
    ASSERT_TRUE(testing::waitUntilAsleep(pid, 5s)) << name;
    ::kill(pid, SIGTERM);
    const auto end = testing::waitForEnd(pid, 5s);
    ::close(output.writer);
    ::close(output.unread);
    ASSERT_TRUE(end.status) << name << ": " << describe(end);
    EXPECT_TRUE(WIFEXITED(*end.status) && WEXITSTATUS(*end.status) == 0) << name << ": " << describe(end);
    EXPECT_LT(end.after, 500ms) << name;
  }
}

}  // namespace
}  // namespace firedemo::terminal
