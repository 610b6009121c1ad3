#include "platform/terminal/terminal_display.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"
#include "platform/terminal/half_block_encoder.hpp"
#include "platform/terminal/mode_encoder.hpp"
#include "platform/terminal/terminal_handover.hpp"
#include "platform/terminal/terminal_keys.hpp"
#include "platform/terminal/terminal_modes.hpp"
#include "platform/terminal/terminal_output.hpp"

namespace firedemo::terminal {
namespace {

using SteadyClock = std::chrono::steady_clock;

// At the end, how long the restoring bytes may wait for the terminal.
constexpr auto finalWriteWait = std::chrono::milliseconds(1000);

bool sizeOf(int fd, int& columns, int& rows, int* pixelWidth = nullptr, int* pixelHeight = nullptr) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  if (pixelWidth != nullptr) *pixelWidth = ws.ws_xpixel;
  if (pixelHeight != nullptr) *pixelHeight = ws.ws_ypixel;
  return true;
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
  std::unique_ptr<PictureEncoder> makeEncoder(int columns, int rows);
  void useEncoder(std::unique_ptr<PictureEncoder> encoder);
  void askSizesAgain(SteadyClock::time_point deadline);
  void record(TerminalGraphics graphics, CellColours colours, int columns, int rows) const {
    if (options_.choice != nullptr) *options_.choice = {graphics, colours, shape_, columns, rows};
  }

  TerminalOptions options_;
  bool open_ = false;
  TerminalHandover handover_;
  TerminalOutput output_;
  TerminalGraphics graphics_ = TerminalGraphics::halfBlocks;
  CellPixels cell_;
  CellShape shape_;  // the half blocks' cells
  bool trueColour_ = false;
  bool asked_ = false;  // the queries went out
  std::string why_, shown_;  // for FIREDEMO_DEBUG
  std::unique_ptr<PictureEncoder> encoder_;
  std::string removal_;  // takes the last layout's image away before the next is drawn
  bool halfBlocks_ = false;  // drawn with half blocks at some point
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
  int columns = 0, rows = 0, pixelWidth = 0, pixelHeight = 0;
  if (!sizeOf(out, columns, rows, &pixelWidth, &pixelHeight)) {
    columns = options_.environment.columns > 0 ? options_.environment.columns : 80;
    rows = options_.environment.lines > 0 ? options_.environment.lines : 24;
  }
  output_.open(out);
  open_ = true;
  const auto start = SteadyClock::now();
  output_.send(terminalTakeOverBytes, start + options_.outputWait);

  // The terminal is asked what it can show when its replies can be read
  // (keys come from it), unless half blocks are asked for or it runs inside
  // tmux or screen, which pass neither image through, keep a palette of
  // their own and would show the queries as text (a picture asked for is
  // then laid out from the kernel's window size).
  const bool multiplexer = options_.multiplexer.value_or(
      insideMultiplexer(orNull(options_.environment.tmux), orNull(options_.environment.sty),
                        orNull(options_.environment.term)));
  const TerminalGraphics asked = options_.graphics;
  asked_ = options_.readKeys && !multiplexer &&
           (asked == TerminalGraphics::automatic || pictureModeOf(asked)->asksTerminal);
  if (asked_) {
    if (output_.send(terminalQueries, start + options_.outputWait)) {
      keys_.awaitReplies(start + options_.replyWait);
    } else {
      output_.dropUnsent();
    }
  }
  graphics_ = chooseGraphics(asked, keys_.replies());
  const char* colorterm = orNull(options_.environment.colorTerm);
  trueColour_ = options_.trueColour.value_or(chooseTrueColour(colorterm, keys_.replies()));
  why_ = asked != TerminalGraphics::automatic ? "the picture as asked for"
         : !options_.readKeys                 ? "nothing asked: standard input is not the terminal"
         : multiplexer                        ? "nothing asked: inside tmux or screen"
                                              : std::string(pictureModeOf(graphics_)->whenAnswered);
  if (graphics_ == TerminalGraphics::halfBlocks) {
    why_ += options_.trueColour                   ? "; the colours as the caller set them"
            : supportsTrueColour(colorterm)       ? std::string("; 24-bit colour as COLORTERM=") + colorterm + " says"
            : keys_.replies().trueColour          ? "; 24-bit colour as read back"
                                                  : "; no 24-bit colour in COLORTERM or read back";
  }
  // The palette mode reads every entry it is about to set, so that the end
  // sets each back as it was (a scheme of the user's stays); what is not
  // answered is reset to the terminal's own.
  if (graphics_ == TerminalGraphics::paletteHalfBlocks && asked_) {
    if (output_.send(paletteQueries(), SteadyClock::now() + options_.outputWait)) {
      keys_.awaitReplies(SteadyClock::now() + options_.replyWait);
    } else {
      output_.dropUnsent();
    }
  }
  cell_ = cellPixelsOf(keys_.replies(), columns, rows, pixelWidth, pixelHeight);
  shape_ = cellShapeOf(keys_.replies(), columns, rows, pixelWidth, pixelHeight);
  useEncoder(makeEncoder(columns, rows));
  return true;
}

// The encoder from now on, and the bytes that give the terminal back with it.
void TerminalDisplay::useEncoder(std::unique_ptr<PictureEncoder> encoder) {
  encoder_ = std::move(encoder);
  handover_.composeRestore(encoder_->removalBytes(), encoder_->cutFrameBytes(),
                           graphics_ == TerminalGraphics::paletteHalfBlocks ? &keys_.replies().palette : nullptr);
}

// The encoder for the picture chosen at this size; half blocks where the
// area holds no image of scale 1.
std::unique_ptr<PictureEncoder> TerminalDisplay::makeEncoder(int columns, int rows) {
  const EncoderSetting setting{columns, rows, cell_, shape_, keys_.replies(), trueColour_};
  ModeEncoder made = pictureModeOf(graphics_)->makeEncoder(setting);
  if (made.encoder == nullptr) {
    made = pictureModeOf(TerminalGraphics::halfBlocks)->makeEncoder(setting);
    made.shown = "too small for the image: " + made.shown;
  }
  halfBlocks_ = halfBlocks_ || made.cells;
  record(made.graphics, made.colours, columns, rows);
  shown_ = std::move(made.shown);
  return std::move(made.encoder);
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
    int columns = 0, rows = 0, pixelWidth = 0, pixelHeight = 0;
    if (sizeOf(options_.outputFd, columns, rows, &pixelWidth, &pixelHeight)) {
      askSizesAgain(deadline);
      cell_ = cellPixelsOf(keys_.replies(), columns, rows, pixelWidth, pixelHeight);
      shape_ = cellShapeOf(keys_.replies(), columns, rows, pixelWidth, pixelHeight);
      removal_ += encoder_->removalBytes();
      useEncoder(makeEncoder(columns, rows));
    }
  }
  // A frame the terminal has not taken in whole is finished first, and no
  // new frame is queued behind it: a slow terminal skips frames rather than
  // fall behind. The encoder compares with the last frame it encoded, which
  // is what the terminal shows once the rest has gone.
  if (!output_.finishUnsent(deadline)) return;
  if (!removal_.empty()) {
    const bool sent = output_.send(removal_, deadline);
    removal_.clear();
    if (!sent) return;
  }
  output_.send(encoder_->encode(screen.pixels(), screen.palette()), deadline);
}

// After a resize, when the terminal was asked at start: what a resize may
// change (the text area and a cell in pixels, the largest sixel image) is
// asked again, with the same bounded wait, once what is left of a frame has
// gone; replies are never read as keys.
void TerminalDisplay::askSizesAgain(SteadyClock::time_point deadline) {
  if (!asked_ || !output_.finishUnsent(deadline)) return;
  keys_.forgetSizes();
  if (output_.send(resizeQueries, deadline)) {
    keys_.awaitReplies(SteadyClock::now() + options_.replyWait);
  } else {
    output_.dropUnsent();
  }
}

void TerminalDisplay::collectKeys(KeystrokeQueue& buffer) {
  if (open_ && options_.readKeys) keys_.collect(buffer);
}

void TerminalDisplay::restore() {
  if (!open_) return;
  open_ = false;
  // The rest of an unfinished frame is dropped from its sequence's end on:
  // the screen is cleared anyway. The restoring bytes begin with CAN, which
  // ends a sequence cut short where a slow terminal left no other way.
  output_.sendLast(handover_.restoreBytes(), handover_.afterCutBytes(), finalWriteWait);
  handover_.giveBack();
  output_.close();
  if (options_.debug.value_or(options_.environment.debug)) {
    posix::writeAll(2, "firedemo: the terminal answered: " + (asked_ ? describeReplies(keys_.replies()) : "not asked") +
                           "\nfiredemo: the terminal shows " + shown_ + ": " + why_ + "\n");
  }
  const Environment& env = options_.environment;
  if (halfBlocks_ &&
      !options_.utf8Locale.value_or(localeIsUtf8(orNull(env.lcAll), orNull(env.lcCtype), orNull(env.lang)))) {
    posix::writeAll(options_.noteFd,
                    "firedemo: the locale's characters are not UTF-8; the terminal's picture was drawn with UTF-8 "
                    "half blocks, which it may show as other characters\n");
  }
}

}  // namespace

std::unique_ptr<Display> makeTerminalDisplay(const TerminalOptions& options) {
  return std::make_unique<TerminalDisplay>(options);
}

}  // namespace firedemo::terminal
