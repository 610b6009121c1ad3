#pragma once
// The signals whose default action ends a process, as the kernel shows it:
// each signal is sent to a child that has its default action, and the
// signals that end the child are kept (SIGKILL aside, which nothing can
// catch). The tests of the crash handlers use this list, not the code's own.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace firedemo::testing {

inline std::vector<int> signalsThatEndAProcess() {
  std::vector<int> ending;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    if (signal > 31 && signal < SIGRTMIN) continue;  // kept by the C library for its threads
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::signal(signal, SIG_DFL);
      sigset_t all;
      ::sigemptyset(&all);
      ::sigprocmask(SIG_SETMASK, &all, nullptr);
      ::raise(signal);
      ::_exit(0);  // ignored by default: still here
    }
    if (pid < 0) return {};
    int status = 0;
    while (::waitpid(pid, &status, WUNTRACED) < 0) {
    }
    if (WIFSTOPPED(status)) {  // a stop signal: neither ends nor is ignored
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      continue;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal) ending.push_back(signal);
  }
  return ending;
}

}  // namespace firedemo::testing
