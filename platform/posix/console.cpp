#include "platform/posix/console.hpp"

#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

namespace firedemo::posix {
namespace {

// The prompt's last wish: the terminal's modes as they were.
void restoreModes(const void* saved) { ::tcsetattr(0, TCSANOW, static_cast<const termios*>(saved)); }

}  // namespace

PosixConsole::PosixConsole() : inputTerminal_(::isatty(0) == 1), outputTerminal_(::isatty(1) == 1) {}

void PosixConsole::writeOutput(std::string_view bytes) { writeAll(1, bytes); }
void PosixConsole::writeError(std::string_view line) { writeAll(2, line); }

void PosixConsole::pauseThenAwaitKey() {
  // Ctrl-C, a signal here as the terminal is not raw, ends the wait as
  // SIGTERM and SIGHUP do.
  const ScopedSignalAction interruptEnds = EndSignals::also(SIGINT);
  termios saved{};
  const bool haveTermios = ::tcgetattr(0, &saved) == 0;
  // A signal that ends the process here gives the terminal its modes back
  // first, as during the run.
  std::optional<LastWish> giveBack;
  if (haveTermios) {
    giveBack.emplace(restoreModes, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &quiet);
  }
  using namespace std::chrono_literals;
  if (sleepUntil(SteadyClock::now() + 200ms)) {  // the prompt's pause
    ::tcflush(0, TCIFLUSH);                       // keys typed during it are discarded
    if (waitFor(0, POLLIN, std::nullopt) == WaitResult::ready) {
      char key = 0;
      while (::read(0, &key, 1) < 0 && errno == EINTR && EndSignals::received() == 0) {
      }
      // A key that sends several bytes (an arrow, F1) is one key: drop the rest.
      sleepUntil(SteadyClock::now() + 20ms);
      ::tcflush(0, TCIFLUSH);
    }
  }
  if (haveTermios) ::tcsetattr(0, TCSANOW, &saved);
}

ByteSource::Read StdinByteSource::readByte() {
  // Waits for a byte as long as it takes, but not past an end signal: the
  // program then ends here as at the end of the input.
  if (waitFor(0, POLLIN, std::nullopt) == WaitResult::ended) return {Read::Kind::end, 0, {}};
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(0, &byte, 1);
    if (n == 1) return {Read::Kind::byte, byte, {}};
    if (n == 0) return {Read::Kind::end, 0, {}};
    if (errno == EINTR && EndSignals::received() == 0) continue;
    if (errno == EINTR) return {Read::Kind::end, 0, {}};
    return {Read::Kind::failed, 0, std::strerror(errno)};
  }
}

bool openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, as those below it are open.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null < 0) return false;
    if (null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  return true;
}

bool standardInputIsNullDevice() {
  struct stat in {};
  if (::fstat(STDIN_FILENO, &in) != 0) return errno == EBADF;
  struct stat null {};
  return S_ISCHR(in.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         in.st_rdev == null.st_rdev;
}

}  // namespace firedemo::posix
