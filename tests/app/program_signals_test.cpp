// The firedemo program and signals, on pseudo-terminals and pipes: an end
// signal ends it promptly whatever it waits for, and every other signal that
// ends it gives the terminal back first.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/terminal_modes.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/pseudo_terminal.hpp"

namespace firedemo {
namespace {

using namespace std::chrono_literals;
using testing::describe;

// From the signal to the end of the program: far above what an end takes,
// far below the waits the signals cut short.
constexpr auto promptly = 500ms;

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/firedemo-program-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    path_ = name;
  }
  ~TempFolder() { std::system(("rm -rf " + path_).c_str()); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A silent X server: a TCP listener on 127.0.0.1:6000+N, for the first free
// N from 40. The kernel accepts connections into its backlog; nothing ever
// answers them.
class SilentXServer {
 public:
  SilentXServer() {
    for (int n = 40; n < 200 && display_.empty(); ++n) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0) {
        display_ = "127.0.0.1:" + std::to_string(n);
      } else {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~SilentXServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  const std::string& display() const { return display_; }

 private:
  int fd_ = -1;
  std::string display_;
};

// A silent Wayland compositor: a Unix socket that takes connections into
// its backlog and never answers them.
class SilentCompositor {
 public:
  explicit SilentCompositor(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path, sizeof a.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0) std::abort();
  }
  ~SilentCompositor() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

enum class Input { file, silentPipe, terminal };

struct Start {
  std::vector<std::string> environment;  // FIREDEMO_DISPLAY, FIREDEMO_FPS, DISPLAY
  Input input = Input::file;
  bool outputTerminal = false;
  bool terminalReads = true;  // the test reads what the program writes there
  int columns = 80, rows = 24;
  std::vector<int> ignored = {};  // ignored when the program starts, as nohup does SIGHUP
};

// The program started as set up, in a session of its own.
class Program {
 public:
  Program(const Start& setup, const TempFolder& folder) : setup_(setup) {
    const bool terminal = setup.outputTerminal || setup.input == Input::terminal;
    std::string slaveName;
    if (terminal) {
      terminal_.emplace(setup.columns, setup.rows);
      slaveName = terminal_->slaveName();
      found_ = modes();
    }
    int silent[2] = {-1, -1};
    if (setup.input == Input::silentPipe && ::pipe(silent) != 0) std::abort();
    const std::string input = folder.file("input"), output = folder.file("output");
    errors_ = folder.file("errors");
    if (setup.input == Input::file) std::system(("printf xxxxxxxx >" + input).c_str());

    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"};
    for (const char* pass : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* v = std::getenv(pass)) environment.push_back(std::string(pass) + "=" + v);
    }
    environment.insert(environment.end(), setup.environment.begin(), setup.environment.end());
    pid_ = ::fork();
    if (pid_ != 0) {
      if (silent[0] >= 0) {
        ::close(silent[0]);
        silentWriter_ = silent[1];  // held open, never written
      }
      return;
    }
    ::setsid();
    const int tty = terminal ? ::open(slaveName.c_str(), O_RDWR) : -1;  // the controlling terminal
    const int in = setup.input == Input::terminal ? tty
                   : setup.input == Input::silentPipe ? silent[0]
                                                       : ::open(input.c_str(), O_RDONLY);
    const int out = setup.outputTerminal ? tty : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::closefrom(3);
    for (const int signal : setup.ignored) ::signal(signal, SIG_IGN);
    const rlimit noCore{0, 0};  // the signals that dump core leave none behind
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::vector<char*> env;
    for (auto& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(FIREDEMO_PATH), nullptr};
    ::execve(argv[0], argv, env.data());
    ::_exit(127);
  }
  ~Program() {
    if (silentWriter_ >= 0) ::close(silentWriter_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }

  // Reads what the program wrote on the terminal, when the terminal reads.
  void drain() {
    if (!terminal_ || !setup_.terminalReads) return;
    char buffer[65536];
    for (ssize_t n; (n = ::read(terminal_->master(), buffer, sizeof buffer)) > 0;) shown_.append(buffer, static_cast<std::size_t>(n));
  }
  const std::string& shown() const { return shown_; }

  termios modes() const {
    termios t{};
    if (terminal_) ::tcgetattr(terminal_->slave(), &t);
    return t;
  }
  const termios& found() const { return found_; }

  std::string errors() const {
    std::string text;
    if (FILE* f = std::fopen(errors_.c_str(), "r")) {
      for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
      std::fclose(f);
    }
    return text;
  }

 private:
  Start setup_;
  pid_t pid_ = -1;
  std::optional<testing::PseudoTerminal> terminal_;
  int silentWriter_ = -1;
  termios found_{};
  std::string shown_, errors_;
};

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string nameOf(int signal) {
  const char* name = sigabbrev_np(signal);
  return std::string("SIG") + (name != nullptr ? name : std::to_string(signal));
}

struct Expected {
  int exitStatus = 0;
  int killedBy = 0;  // instead of an exit, the signal that ends it
};

::testing::AssertionResult endedAs(const testing::Ending& end, const Expected& expected) {
  if (!end.status) return ::testing::AssertionFailure() << describe(end);
  const bool as = expected.killedBy != 0
                      ? WIFSIGNALED(*end.status) && WTERMSIG(*end.status) == expected.killedBy
                      : WIFEXITED(*end.status) && WEXITSTATUS(*end.status) == expected.exitStatus;
  if (!as) return ::testing::AssertionFailure() << describe(end);
  return ::testing::AssertionSuccess() << describe(end);
}

TEST(ProgramSignals, AnEndSignalEndsItWhateverItWaitsFor) {
  TempFolder folder;
  const SilentXServer silentX;
  ASSERT_FALSE(silentX.display().empty()) << "no free port for the silent X server";
  const SilentCompositor silentWayland(folder.file("wayland-silent"));
  struct Case {
    const char* waitingFor;
    Start setup;
    std::vector<int> signals;
    Expected expected;
    bool killedByTheSignal = false;
    const char* readyWhenShown = nullptr;  // on the terminal, before the signal
  };
  const Start prompt{.environment = {"FIREDEMO_DISPLAY=window"}, .input = Input::terminal, .outputTerminal = true};
  const Case cases[] = {
      {"the pace of a frame every 20 s",
       {.environment = {"FIREDEMO_DISPLAY=none", "FIREDEMO_FPS=0.05"}},
       {SIGTERM, SIGHUP},
       {}},
      {"the pace of a frame every 100 s",
       {.environment = {"FIREDEMO_DISPLAY=none", "FIREDEMO_FPS=0.01"}},
       {SIGTERM},
       {}},
      {"redirected input that sends nothing",
       {.environment = {"FIREDEMO_DISPLAY=none", "FIREDEMO_FPS=0"}, .input = Input::silentPipe},
       {SIGTERM, SIGHUP},
       {}},
      // The window cannot open: a run-time error, the report, the prompt.
      {"the Hit any key prompt", prompt, {SIGTERM, SIGHUP, SIGINT}, {.exitStatus = 1}, false, "Hit any key"},
      {"a terminal that stopped reading",
       {.environment = {"FIREDEMO_DISPLAY=terminal", "FIREDEMO_FPS=0"},
        .input = Input::terminal,
        .outputTerminal = true,
        .terminalReads = false,
        .columns = 200,
        .rows = 60},
       {SIGTERM, SIGHUP},
       {}},
      // Connecting cannot be interrupted: the signal ends it at once.
      {"an X server that never answers",
       {.environment = {"DISPLAY=" + silentX.display()}, .input = Input::terminal, .outputTerminal = true},
       {SIGTERM, SIGHUP},
       {},
       true},
      {"a Wayland compositor that never answers",
       {.environment = {"FIREDEMO_DISPLAY=window", "WAYLAND_DISPLAY=" + silentWayland.path()}},
       {SIGTERM},
       {},
       true},
  };
  for (const Case& c : cases) {
    for (const int signal : c.signals) {
      const std::string what = std::string(c.waitingFor) + ", " + nameOf(signal);
      Expected expected = c.expected;
      if (c.killedByTheSignal) expected.killedBy = signal;
      Program program(c.setup, folder);
      const auto drain = [&] { program.drain(); };
      if (c.readyWhenShown != nullptr) {
        for (int i = 0; i < 500 && program.shown().find(c.readyWhenShown) == std::string::npos; ++i) {
          drain();
          std::this_thread::sleep_for(10ms);
        }
      }
      ASSERT_TRUE(testing::waitUntilAsleep(program.pid(), 5s, drain)) << what << ": never waited";
      ::kill(program.pid(), signal);
      const auto end = testing::waitForEnd(program.pid(), 5s, drain);
      std::cout << "  " << what << ": " << describe(end) << "\n";
      EXPECT_TRUE(endedAs(end, expected)) << what;
      EXPECT_LT(end.after, promptly) << what;
      if (c.setup.input == Input::terminal) {
        EXPECT_TRUE(sameModes(program.modes(), program.found())) << what << ": the terminal's modes";
      }
    }
  }
}

// An X server that takes the connection and never answers (a stuck
// forwarded DISPLAY) is passed over after two seconds, as one that is not
// there: the terminal takes over, or no display can show the screen.
TEST(ProgramSignals, ASilentXServerIsPassedOverAfterTwoSeconds) {
  TempFolder folder;
  const SilentXServer silentX;
  ASSERT_FALSE(silentX.display().empty()) << "no free port for the silent X server";
  const std::string display = "DISPLAY=" + silentX.display();
  const struct {
    const char* what;
    Start setup;
    Expected expected;
    const char* error;  // in the one line on standard error; none: nothing there
  } cases[] = {
      {"no terminal to take over", {.environment = {display}}, {.exitStatus = 1}, "does not answer within 2 s"},
      {"the terminal takes over", {.environment = {display, "FIREDEMO_FPS=0"}, .outputTerminal = true}, {}, nullptr},
      {"a screensaver's window on it",
       {.environment = {display, "XSCREENSAVER_WINDOW=0x400001"}},
       {.exitStatus = 1},
       "does not answer within 2 s"},
  };
  for (const auto& c : cases) {
    Program program(c.setup, folder);
    const auto drain = [&] { program.drain(); };
    const auto end = testing::waitForEnd(program.pid(), 10s, drain);
    std::cout << "  " << c.what << ": " << describe(end) << "\n";
    EXPECT_TRUE(endedAs(end, c.expected)) << c.what;
    EXPECT_GT(end.after, 1500ms) << c.what << ": a slow server was not given its time";
    EXPECT_LT(end.after, 4s) << c.what;
    const std::string errors = program.errors();
    if (c.error != nullptr) {
      EXPECT_TRUE(errors.find(c.error) != std::string::npos && errors.find('\n') == errors.size() - 1)
          << c.what << ": " << errors;
    } else {
      EXPECT_EQ(errors, "") << c.what;
    }
    if (c.setup.outputTerminal) {
      EXPECT_NE(program.shown(), "") << c.what << ": the terminal shows nothing";
    }
  }
}

// As nohup starts it: a signal found ignored stays ignored, SIGHUP as any
// other; SIGTERM still ends the run, even when it too was found ignored.
TEST(ProgramSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  TempFolder folder;
  const struct {
    const char* what;
    Start setup;
  } cases[] = {
      {"no display, paced", {.environment = {"FIREDEMO_DISPLAY=none", "FIREDEMO_FPS=0.05"}, .ignored = {SIGHUP, SIGUSR1}}},
      {"the terminal",
       {.environment = {"FIREDEMO_DISPLAY=terminal", "FIREDEMO_FPS=0.05"},
        .input = Input::terminal,
        .outputTerminal = true,
        .ignored = {SIGHUP, SIGUSR1, SIGTERM}}},
  };
  for (const auto& c : cases) {
    Program program(c.setup, folder);
    const auto drain = [&] { program.drain(); };
    ASSERT_TRUE(testing::waitUntilAsleep(program.pid(), 5s, drain)) << c.what << ": never waited";
    ::kill(program.pid(), SIGHUP);
    ::kill(program.pid(), SIGUSR1);
    EXPECT_TRUE(testing::waitUntilAsleep(program.pid(), 5s, drain)) << c.what << ": SIGHUP or SIGUSR1 ended it";
    ::kill(program.pid(), SIGTERM);
    const auto end = testing::waitForEnd(program.pid(), 5s, drain);
    EXPECT_TRUE(endedAs(end, {.exitStatus = 0})) << c.what;
    EXPECT_LT(end.after, promptly) << c.what;
    if (c.setup.input == Input::terminal) {
      EXPECT_TRUE(sameModes(program.modes(), program.found())) << c.what << ": the terminal's modes";
    }
  }
}

// The terminal display's run, and the "Hit any key" prompt after a run-time
// error (the window cannot open), which holds the terminal without echo.
TEST(ProgramSignals, EverySignalThatEndsItGivesTheTerminalBackFirst) {
  TempFolder folder;
  const struct {
    const char* what;
    Start setup;
    const char* readyWhenShown;
    bool restoreBytes;  // the display's own, at the end of what it showed
    std::vector<int> signals;
  } cases[] = {
      {"the terminal display",
       {.environment = {"FIREDEMO_DISPLAY=terminal"}, .input = Input::terminal, .outputTerminal = true},
       "",
       true,
       {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGRTMIN}},
      {"the Hit any key prompt",
       {.environment = {"FIREDEMO_DISPLAY=window"}, .input = Input::terminal, .outputTerminal = true},
       "Hit any key",
       false,
       {SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, SIGABRT, SIGSEGV}},
  };
  for (const auto& c : cases) {
    for (const int signal : c.signals) {
      const std::string what = std::string(c.what) + ", " + nameOf(signal);
      Program program(c.setup, folder);
      const auto drain = [&] { program.drain(); };
      for (int i = 0; i < 500 && program.shown().find(c.readyWhenShown) == std::string::npos; ++i) {
        drain();
        std::this_thread::sleep_for(10ms);
      }
      ASSERT_TRUE(testing::waitUntilAsleep(program.pid(), 5s, drain)) << what;
      ::kill(program.pid(), signal);
      const auto end = testing::waitForEnd(program.pid(), 5s, drain);
      program.drain();
      EXPECT_TRUE(endedAs(end, {.killedBy = signal})) << what;
      if (c.restoreBytes) {
        EXPECT_TRUE(program.shown().ends_with(terminal::terminalRestoreBytes)) << what;
      }
      EXPECT_TRUE(sameModes(program.modes(), program.found())) << what;
    }
  }
}

}  // namespace
}  // namespace firedemo
