#include "platform/terminal/terminal_display.hpp"

#include <cstdlib>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal/frame_encoder.hpp"
#include "platform/terminal/terminal_handover.hpp"
#include "platform/terminal/terminal_keys.hpp"
#include "platform/terminal/terminal_modes.hpp"
#include "platform/terminal/terminal_output.hpp"

namespace firedemo::terminal {
namespace {

using SteadyClock = std::chrono::steady_clock;

// At the end, how long the restoring bytes may wait for the terminal.
constexpr auto finalWriteWait = std::chrono::milliseconds(1000);

bool sizeOf(int fd, int& columns, int& rows) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

int environmentNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v != nullptr ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

class TerminalDisplay final : public Display {
 public:
  explicit TerminalDisplay(const TerminalOptions& options) : options_(options), keys_(options.inputFd) {}
  ~TerminalDisplay() override { restore(); }

  bool openMode(std::string& whyNot) override;
  void present(const Screen& screen) override;
  void collectKeys(KeystrokeQueue& buffer) override;
  // The terminal hung up, whether or not a hang-up signal came.
  bool endRequested() override { return open_ && (keys_.hungUp() || output_.gone()); }
  void restore() override;

 private:
  TerminalOptions options_;
  bool open_ = false;
  TerminalHandover handover_;
  TerminalOutput output_;
  std::optional<FrameEncoder> encoder_;
  TerminalKeys keys_;
};

bool TerminalDisplay::openMode(std::string& whyNot) {
  if (open_) return true;
  const int out = options_.outputFd;
  if (::isatty(out) != 1) {
    whyNot = "standard output is not a terminal";
    return false;
  }
  // Raw mode goes on the terminal keys come from; when standard input is
  // redirected, on the one drawn on, so typing there neither echoes into the
  // picture nor sends signals.
  if (!handover_.take(options_.readKeys ? options_.inputFd : out, out, whyNot)) return false;
  int columns = 0, rows = 0;
  if (!sizeOf(out, columns, rows)) {
    columns = environmentNumber("COLUMNS", 80);
    rows = environmentNumber("LINES", 24);
  }
  const bool trueColour = options_.trueColour.value_or(supportsTrueColour(std::getenv("COLORTERM")));
  encoder_.emplace(columns, rows, trueColour);
  output_.open(out);
  open_ = true;
  output_.send(terminalTakeOverBytes, SteadyClock::now() + options_.outputWait);
  return true;
}

void TerminalDisplay::present(const Screen& screen) {
  if (!open_ || output_.gone()) return;
  const auto deadline = SteadyClock::now() + options_.outputWait;
  bool resumed = false;
  if (handover_.takeResize(resumed)) {
    // Stopped and continued: the terminal was cleared meanwhile (and may
    // have changed size), so what was left of a frame is of no use.
    if (resumed) output_.dropUnsent();
    encoder_->redrawAll();
    int columns = 0, rows = 0;
    if (sizeOf(options_.outputFd, columns, rows)) encoder_->resize(columns, rows);
  }
  // A frame the terminal has not taken in whole is finished first, and no
  // new frame is queued behind it: a slow terminal skips frames rather than
  // fall behind. The encoder compares with the last frame it encoded, which
  // is what the terminal shows once the rest has gone.
  if (!output_.finishUnsent(deadline)) return;
  output_.send(encoder_->encode(screen.pixels(), screen.palette()), deadline);
}

void TerminalDisplay::collectKeys(KeystrokeQueue& buffer) {
  if (open_ && options_.readKeys) keys_.collect(buffer);
}

void TerminalDisplay::restore() {
  if (!open_) return;
  open_ = false;
  // The rest of an unfinished frame is dropped: the screen is cleared anyway.
  // The restoring bytes begin with CAN, which ends a sequence it cut short.
  output_.dropUnsent();
  output_.send(terminalRestoreBytes, SteadyClock::now() + finalWriteWait);
  handover_.giveBack();
  output_.close();
}

}  // namespace

std::unique_ptr<Display> makeTerminalDisplay(const TerminalOptions& options) {
  return std::make_unique<TerminalDisplay>(options);
}

}  // namespace firedemo::terminal
