#include "platform/terminal/terminal_keys.hpp"

#include <cerrno>
#include <algorithm>
#include <poll.h>
#include <sys/ioctl.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"
#include "platform/terminal/terminal_handover.hpp"

namespace firedemo::terminal {
namespace {

// A lone Esc is told from the start of a sequence by this wait for the next byte.
constexpr auto loneEscapeWait = std::chrono::milliseconds(50);

// What one collect reads at most, so a terminal that sends bytes without
// end (a flood of replies) neither stops the frames nor the end signal.
constexpr int collectByteBudget = 65536;
constexpr auto collectTimeBudget = std::chrono::milliseconds(2);

}  // namespace

std::string_view TerminalKeys::readSome(Read& got, bool chunk) {
  // Inside a reply string the bytes waiting are no keys: up to a chunk at
  // once, so a flood of them drains quickly.
  const std::size_t most = chunk || decoder_.inReplyString() ? sizeof chunk_ : 1;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    got = Read::hungUp;
    if (ready < 0 || (p.revents & POLLNVAL) != 0) return {};
    got = Read::none;
    if (ready == 0) return {};
    // Readable: in raw mode (VMIN = 0) read gives 0 bytes here only at an
    // end, which a terminal reaches only by hanging up.
    const ssize_t n = ::read(fd_, chunk_, most);
    if (n > 0) {
      got = Read::bytes;
      return {chunk_, static_cast<std::size_t>(n)};
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
    if (n == 0 && (p.revents & (POLLHUP | POLLERR)) == 0) {
      // Taken by another reader between the poll and the read: hung up only
      // if the terminal no longer answers.
      termios modes{};
      if (::tcgetattr(fd_, &modes) == 0) return {};
    }
    got = Read::hungUp;
    return {};
  }
}

void TerminalKeys::collect(KeystrokeQueue& buffer) {
  // Keys typed while the replies were awaited come first. A key that finds
  // the buffer full is dropped there (KeystrokeQueue::push).
  for (const Keystroke k : decoded_) buffer.push(k);
  decoded_.clear();
  // More bytes waiting than the buffer has room for keys (a key is a byte
  // at least): all of them are taken in. Else a key is taken only when the
  // buffer is empty, and no further than its own bytes.
  int waiting = 0;
  const bool beyondRoom = ::ioctl(fd_, FIONREAD, &waiting) == 0 &&
                          static_cast<std::size_t>(waiting) > KeystrokeQueue::capacity - buffer.size();
  if (!beyondRoom && !buffer.empty()) return;
  const auto start = std::chrono::steady_clock::now();
  int bytes = 0;
  while (!hungUp_) {
    Read got = Read::none;
    const std::string_view read = readSome(got, beyondRoom);
    const auto now = std::chrono::steady_clock::now();
    if (got == Read::hungUp) {
      hungUp_ = true;
    } else if (got == Read::bytes) {
      lastByte_ = now;
      decoder_.feed(read, decoded_);
      if ((beyondRoom || decoded_.empty()) && (bytes += static_cast<int>(read.size())) < collectByteBudget &&
          now - start < collectTimeBudget && posix::EndSignals::received() == 0)
        continue;
    } else if (decoder_.pending() && now - lastByte_ >= loneEscapeWait) {
      decoder_.timeout(decoded_);
    }
    break;
  }
  for (const Keystroke k : decoded_) buffer.push(k);
  decoded_.clear();
}

void TerminalKeys::awaitReplies(std::chrono::steady_clock::time_point deadline) {
  decoder_.expectReplies();
  while (decoder_.expectingReplies() && !hungUp_) {
    Read got = Read::none;
    const std::string_view read = readSome(got);
    if (got == Read::bytes) {
      decoder_.feed(read, decoded_);
      // The deadline and the end signal hold while bytes keep coming too.
      if (std::chrono::steady_clock::now() >= deadline || posix::EndSignals::received() != 0) break;
      continue;
    }
    if (got == Read::hungUp) {
      hungUp_ = true;
      break;
    }
    if (posix::waitFor(fd_, POLLIN, deadline) != posix::WaitResult::ready) break;  // too late, or an end signal
  }
  lastByte_ = std::chrono::steady_clock::now();
}

namespace {

class TerminalKeysDisplay final : public Display {
 public:
  explicit TerminalKeysDisplay(int inputFd) : inputFd_(inputFd), keys_(inputFd) {}

  bool openMode(std::string& whyNot) override {
    // Nothing is drawn: no bytes for an output to restore, only the modes.
    return handover_.take(inputFd_, -1, whyNot);
  }
  void present(const Screen&) override {}
  void collectKeys(KeystrokeQueue& buffer) override {
    if (handover_.taken()) keys_.collect(buffer);
  }
  bool endRequested() override { return keys_.hungUp(); }
  void restore() override { handover_.giveBack(); }

 private:
  int inputFd_;
  TerminalHandover handover_;
  TerminalKeys keys_;
};

}  // namespace

std::unique_ptr<Display> makeTerminalKeysDisplay(int inputFd) { return std::make_unique<TerminalKeysDisplay>(inputFd); }

}  // namespace firedemo::terminal
