#pragma once
// A forked child watched from the test: waiting until it sleeps in a call
// (so a signal finds it waiting), and waiting for its end with a limit.

#include <sys/types.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace firedemo::testing {

// The state letter of /proc/PID/stat: 'R' running, 'S' asleep in a call,
// 'Z' ended; '?' when it cannot be read.
inline char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '?';
  const auto paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() ? line[paren + 2] : '?';
}

// Waits until the child is seen asleep in three looks 20 ms apart (it has
// reached a wait, not a passing pause), calling `meanwhile` between looks.
// False when it did not within `limit`.
inline bool waitUntilAsleep(pid_t pid, std::chrono::milliseconds limit, const std::function<void()>& meanwhile = {}) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int asleep = 0;
  while (std::chrono::steady_clock::now() < until) {
    asleep = processState(pid) == 'S' ? asleep + 1 : 0;
    if (asleep == 3) return true;
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct Ending {
  std::optional<int> status;  // the wait status; none when it had to be killed
  std::chrono::milliseconds after{};
};

// Waits for the child's end, at most `limit`; then it is killed.
inline Ending waitForEnd(pid_t pid, std::chrono::milliseconds limit, const std::function<void()>& meanwhile = {}) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return {status, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
    }
    if (std::chrono::steady_clock::now() - start > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return {std::nullopt, limit};
    }
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// "exit 3", "killed by SIGTERM", "still running" for messages.
inline std::string describe(const Ending& e) {
  if (!e.status) return "still running after " + std::to_string(e.after.count()) + " ms";
  std::ostringstream s;
  if (WIFEXITED(*e.status)) s << "exit " << WEXITSTATUS(*e.status);
  else if (WIFSIGNALED(*e.status)) s << "killed by signal " << WTERMSIG(*e.status);
  s << " after " << e.after.count() << " ms";
  return s.str();
}

}  // namespace firedemo::testing
