#include "platform/posix/console.hpp"

#include "platform/posix/signals.hpp"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

namespace firedemo::posix {

PosixConsole::PosixConsole() : inputTerminal_(::isatty(0) == 1), outputTerminal_(::isatty(1) == 1) {}

void PosixConsole::writeOutput(std::string_view bytes) { writeAll(1, bytes); }
void PosixConsole::writeError(std::string_view line) { writeAll(2, line); }

void PosixConsole::pauseThenAwaitKey() {
  termios saved{};
  const bool haveTermios = ::tcgetattr(0, &saved) == 0;
  if (haveTermios) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &quiet);
  }
  ::usleep(200'000);            // the prompt's pause
  ::tcflush(0, TCIFLUSH);       // keys typed during it are discarded
  char key = 0;
  while (::read(0, &key, 1) < 0 && errno == EINTR) {
  }
  // A key that sends several bytes (an arrow, F1) is one key: drop the rest.
  ::usleep(20'000);
  ::tcflush(0, TCIFLUSH);
  if (haveTermios) ::tcsetattr(0, TCSANOW, &saved);
}

ByteSource::Read StdinByteSource::readByte() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(0, &byte, 1);
    if (n == 1) return {Read::Kind::byte, byte, {}};
    if (n == 0) return {Read::Kind::end, 0, {}};
    if (errno == EINTR) continue;
    // Not yet a failure of its own: the program ends as at the end of input.
    return {Read::Kind::end, 0, {}};
  }
}

bool standardInputIsNullDevice() {
  struct stat in {};
  if (::fstat(STDIN_FILENO, &in) != 0) return errno == EBADF;
  struct stat null {};
  return S_ISCHR(in.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         in.st_rdev == null.st_rdev;
}

}  // namespace firedemo::posix
