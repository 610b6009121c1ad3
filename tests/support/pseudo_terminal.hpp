#pragma once
// A pseudo-terminal for the tests: the slave side is what the code under
// test reads and writes as its terminal, the master side plays the terminal
// (reads what was written, types, resizes). The master is non-blocking, so
// every read and write the test makes is bounded by a deadline.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace firedemo::testing {

class PseudoTerminal {
 public:
  using SteadyClock = std::chrono::steady_clock;

  // columns x rows cells of pixelWidth x pixelHeight pixels in all (0: not
  // told, as most terminals).
  PseudoTerminal(int columns, int rows, int pixelWidth = 0, int pixelHeight = 0) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
    slaveName_ = ::ptsname(master_);
    slave_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) std::abort();
    resize(columns, rows, pixelWidth, pixelHeight);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() {
    closeSlave();
    closeMaster();
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  // The slave's path, to open it anew (as a controlling terminal, say).
  const std::string& slaveName() const { return slaveName_; }

  void resize(int columns, int rows, int pixelWidth = 0, int pixelHeight = 0) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(pixelWidth);
    ws.ws_ypixel = static_cast<unsigned short>(pixelHeight);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  // This process lets go of the slave side (a child has it): once the child
  // ends too, reading the master ends.
  void closeSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }
  // The terminal goes away: the slave side reads end of file and writes fail.
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // Appends to `out` what the slave side wrote, if anything comes within
  // timeoutMs; false when nothing did.
  bool readSome(std::string& out, int timeoutMs) const {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // Everything written on the slave side, once it has been quiet for
  // quietMs.
  std::string drain(int quietMs = 30) const {
    std::string out;
    while (readSome(out, quietMs)) {
    }
    return out;
  }
  // As much of `bytes` as the slave side takes in by the deadline; the
  // rest. A reader that stops reading fails the test instead of holding it up.
  std::string_view send(std::string_view bytes, SteadyClock::time_point deadline) const {
    while (!bytes.empty() && SteadyClock::now() < deadline) {
      pollfd p{master_, POLLOUT, 0};
      if (::poll(&p, 1, 5) != 1) continue;
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string slaveName_;
};

}  // namespace firedemo::testing
