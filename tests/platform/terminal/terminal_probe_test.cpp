// The terminal display asking the terminal what it can show, on a
// pseudo-terminal whose other side answers as a terminal would: the picture
// and the colours chosen, the half blocks in the cells' shape, the sizes
// asked again after a resize, the wait bounded, replies never read as keys
// and keys typed among them kept; the kitty image deleted and the palette
// given back at the end, and what FIREDEMO_DEBUG says then.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "platform/terminal/terminal_display.hpp"
#include "platform/terminal/terminal_modes.hpp"
#include "platform/keymap/pc_keyboard.hpp"
#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/headless_demo.hpp"
#include "tests/support/pseudo_terminal.hpp"
#include "tests/platform/terminal/cell_grid.hpp"
#include "tests/platform/terminal/colour_scheme.hpp"

using namespace firedemo::terminal;
using namespace std::chrono_literals;

namespace firedemo {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A pseudo-terminal of 48 x 14 cells (room for a 320 x 240 image in cells
// of 10 x 20 pixels); its master side plays the terminal.
class AnsweringTerminal {
 public:
  explicit AnsweringTerminal(int pixelWidth = 0, int pixelHeight = 0) : pty_(48, 14, pixelWidth, pixelHeight) {}
  ~AnsweringTerminal() {
    if (answerer_.joinable()) answerer_.join();
  }

  // Once the device attributes are asked for (the last query), waits
  // `delay`, then sends `answer`, at once or a byte at a time.
  void answerWith(std::string answer, std::chrono::milliseconds delay, bool byteByByte = false) {
    if (answer.empty()) return;  // silent
    answerer_ = std::thread([this, answer, delay, byteByByte] {
      const auto giveUp = SteadyClock::now() + 2s;
      while (read_.find("\x1b[c") == std::string::npos && SteadyClock::now() < giveUp) readSome(20);
      std::this_thread::sleep_for(delay);
      if (!byteByByte) {
        send(answer, SteadyClock::now() + 3s);
        return;
      }
      for (const char c : answer) {
        send(std::string_view(&c, 1), SteadyClock::now() + 1s);
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  // Once the queries came, sends `first`, then `unit` again and again for
  // `length` (the display's output read meanwhile), then `last`.
  void floodWith(std::string first, std::string unit, std::chrono::milliseconds length, std::string last = "") {
    answerer_ = std::thread([this, first, unit, length, last] {
      const auto giveUp = SteadyClock::now() + 2s;
      while (read_.find("\x1b[c") == std::string::npos && SteadyClock::now() < giveUp) readSome(20);
      send(first, SteadyClock::now() + 3s);
      flooding_ = true;
      for (const auto until = SteadyClock::now() + length; SteadyClock::now() < until;) {
        send(unit, SteadyClock::now() + 1s);  // whole units: a part of one would swallow the next key
        readSome(0);
      }
      send(last, SteadyClock::now() + 3s);
      flooded_ = true;
    });
  }
  bool flooded() const { return flooded_; }
  // Waits (at most `wait`) until the queries came and the flood began.
  bool waitForFlood(std::chrono::milliseconds wait) const {
    for (const auto giveUp = SteadyClock::now() + wait; !flooding_ && SteadyClock::now() < giveUp;) {
      std::this_thread::sleep_for(1ms);
    }
    return flooding_;
  }
  void finishAnswering() {
    if (answerer_.joinable()) answerer_.join();
  }

  // Everything the display wrote, once it has been quiet for a moment.
  std::string drain() {
    finishAnswering();
    while (readSome(30)) {
    }
    return std::exchange(read_, std::string());
  }
  // Types the bytes before the display takes the terminal, and waits (at
  // most 2 s) until the terminal's own line discipline has taken them in:
  // until it has echoed them.
  void type(std::string_view bytes) {
    send(bytes, SteadyClock::now() + 1s);
    const std::size_t from = read_.size();
    for (const auto giveUp = SteadyClock::now() + 2s;
         read_.find(bytes, from) == std::string::npos && SteadyClock::now() < giveUp;) {
      readSome(20);
    }
    ASSERT_NE(read_.find(bytes, from), std::string::npos) << "not echoed: the terminal did not take the bytes in";
  }
  // One byte typed if the display's input has room for it now.
  bool typeNow(char byte) { return ::write(pty_.master(), &byte, 1) == 1; }
  int slave() const { return pty_.slave(); }
  int master() const { return pty_.master(); }
  void resize(int columns, int rows, int pixelWidth, int pixelHeight) { pty_.resize(columns, rows, pixelWidth, pixelHeight); }

 private:
  void send(std::string_view bytes, SteadyClock::time_point deadline) { pty_.send(bytes, deadline); }
  bool readSome(int timeoutMs) { return pty_.readSome(read_, timeoutMs); }

  testing::PseudoTerminal pty_;
  std::string read_;
  std::thread answerer_;
  std::atomic<bool> flooding_{false}, flooded_{false};
};

// The characters of the keys the display hands over, one a frame, over a
// few frames.
std::string keysOf(Display& display) {
  std::string out;
  KeystrokeQueue buffer;
  for (int frame = 0; frame < 8; ++frame) {
    display.collectKeys(buffer);
    while (const auto k = buffer.pop()) out += static_cast<char>(k->code);
  }
  return out;
}

const std::string kittyAnswer = "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c";
const std::string sixelAnswer = "\x1b[6;20;10t\x1b[?2;0;1000;1000S\x1b[?63;1;4;22c";
const std::string plainAnswer = "\x1b[?62;22c";

TEST(TerminalProbe, PictureFromTheAnswersWithinTheWaitAndKeysKept) {
  struct Case {
    const char* name;
    std::string answer;
    std::chrono::milliseconds delay;
    std::string picture;  // what the first frame draws with
    bool answered;         // the reply came within the wait
  };
  const std::string kittyImage = "\x1b_Ga=T,f=100", sixelImage = "\x1bP9;1;0q", halfBlock = "\xe2\x96";
  const Case cases[] = {
      {"kitty", kittyAnswer, 0ms, kittyImage, true},
      {"sixel", sixelAnswer, 0ms, sixelImage, true},
      {"neither", plainAnswer, 0ms, halfBlock, true},
      {"no answer", "", 0ms, halfBlock, false},
      {"kitty, but too late", kittyAnswer, 350ms, halfBlock, false},
      // A reply's bytes are dropped until its terminator, however many.
      {"kitty, a reply of 6000 bytes", "\x1b_Gi=31;OK" + std::string(6000, ' ') + "\x1b\\" + kittyAnswer.substr(12),
       0ms, kittyImage, true},
      // ... and read quickly enough that the answers after 1 MB still count.
      {"kitty, a reply of 1 MB", "\x1b_Gi=31;OK" + std::string(1 << 20, ' ') + "\x1b\\" + kittyAnswer.substr(12), 0ms,
       kittyImage, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringTerminal terminal;
    terminal.type("a");  // typed before the queries
    terminal.answerWith("b" + c.answer + "c", c.delay);
    auto display = makeTerminalDisplay({.inputFd = terminal.slave(),
                                        .outputFd = terminal.slave(),
                                        .trueColour = true,
                                        .multiplexer = false});
    std::string why;
    const auto start = SteadyClock::now();
    ASSERT_TRUE(display->openMode(why)) << why;
    const auto waited = SteadyClock::now() - start;
    EXPECT_LT(waited, c.answered ? 150ms : 300ms);
    if (!c.answered) {
      EXPECT_GE(waited, 200ms);
    }

    testing::HeadlessDemo demo(20);
    display->present(demo.screen());
    const std::string drawn = terminal.drain();
    EXPECT_NE(drawn.find(std::string(terminalTakeOverBytes).append(terminalQueries)), std::string::npos);
    EXPECT_NE(drawn.find(c.picture), std::string::npos);

    // A late answer is still not read as keys.
    EXPECT_EQ(keysOf(*display), "abc");

    display->restore();
    const std::string end = terminal.drain();
    EXPECT_TRUE(end.ends_with(terminalRestoreBytes));
    EXPECT_EQ(end.find("\x1b_Ga=d,d=I,i=1"), c.picture == kittyImage ? 1 : std::string::npos);
  }
}

// A terminal that sends bytes without end: the wait for the replies ends at
// its deadline, each frame reads within its budget, and none of it becomes
// keys, even a reply string that is still being sent.
TEST(TerminalProbe, AFloodOfRepliesHoldsUpNeitherTheStartNorTheFrames) {
  struct Flood {
    const char* name;
    std::string first, unit, last;
  };
  const Flood floods[] = {
      {"reports", "", "\x1b[8;24;80t", ""},
      {"one reply string of spaces", "\x1b_Gi=31;", std::string(1000, ' '), "\x1b\\"},
  };
  for (const Flood& f : floods) {
    SCOPED_TRACE(f.name);
    AnsweringTerminal terminal;
    terminal.floodWith(f.first, f.unit, 1000ms, f.last);
    auto display = makeTerminalDisplay({.inputFd = terminal.slave(),
                                        .outputFd = terminal.slave(),
                                        .trueColour = true,
                                        .multiplexer = false});
    std::string why;
    const auto start = SteadyClock::now();
    ASSERT_TRUE(display->openMode(why)) << why;
    EXPECT_LT(SteadyClock::now() - start, 400ms) << "the reply wait outlived its deadline";
    testing::HeadlessDemo demo(20);
    KeystrokeQueue buffer;
    std::string keys;
    const auto framesStart = SteadyClock::now();
    for (int frame = 0; frame < 10; ++frame) {
      const auto frameStart = SteadyClock::now();
      display->present(demo.screen());
      display->collectKeys(buffer);
      EXPECT_LT(SteadyClock::now() - frameStart, 200ms) << "frame " << frame;
      while (const auto k = buffer.pop()) keys += static_cast<char>(k->code);
    }
    EXPECT_LT(SteadyClock::now() - framesStart, 400ms) << "the frames waited for the flood to stop";
    // The rest of the flood, then a key typed once there is room for it (the
    // kernel moves typed bytes on in a worker of its own: under load, later).
    bool typed = false;
    for (const auto giveUp = SteadyClock::now() + 10s; SteadyClock::now() < giveUp && keys.find('k') == std::string::npos;) {
      if (terminal.flooded()) typed = typed || terminal.typeNow('k');
      keys += keysOf(*display);
      std::this_thread::sleep_for(1ms);
    }
    terminal.finishAnswering();
    EXPECT_EQ(keys, "k");
    display->restore();
  }
}

TEST(TerminalProbe, EndSignalEndsTheReplyWaitWhileBytesKeepComing) {
  AnsweringTerminal terminal;
  // The answering thread starts after the fork: a child forked beside a
  // running thread may find the allocator locked.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const posix::EndSignals ends{SIGTERM};
    auto display = makeTerminalDisplay({.inputFd = terminal.slave(),
                                        .outputFd = terminal.slave(),
                                        .trueColour = true,
                                        .multiplexer = false,
                                        .replyWait = 5000ms});
    std::string why;
    if (!display->openMode(why)) ::_exit(100);
    display->restore();
    ::_exit(0);
  }
  terminal.floodWith("", "\x1b[8;24;80t", 2000ms);
  ASSERT_TRUE(terminal.waitForFlood(5s)) << "no queries";  // the child waits for replies, reading the flood
  ::kill(child, SIGTERM);
  const auto end = testing::waitForEnd(child, 5s);
  EXPECT_TRUE(end.status && WIFEXITED(*end.status) && WEXITSTATUS(*end.status) == 0) << testing::describe(end);
  EXPECT_LT(end.after, 500ms);
}

// Sizes in the replies (or the kernel's window size) far beyond any real
// terminal's: the picture stays within its bound and so does the memory.
TEST(TerminalProbe, ReportedSizesAreBoundedBeforeTheyAllocate) {
  struct Case {
    const char* name;
    TerminalGraphics graphics;
    std::string answer;
    int columns, rows, pixelWidth, pixelHeight;  // the kernel's window size
  };
  const std::string kittyOk = "\x1b_Gi=31;OK\x1b\\", attributes = "\x1b[?62;4;22c";
  const Case cases[] = {
      {"cells of 99999 pixels", TerminalGraphics::automatic, kittyOk + "\x1b[6;99999;99999t" + attributes, 48, 14, 0, 0},
      {"cells of 20000 pixels", TerminalGraphics::automatic, kittyOk + "\x1b[6;20000;20000t" + attributes, 48, 14, 0, 0},
      {"a text area of 99999 pixels", TerminalGraphics::automatic, kittyOk + "\x1b[4;99999;99999t" + attributes, 48, 14,
       0, 0},
      {"kitty in 2 x 2 cells of 65535 pixels", TerminalGraphics::kitty, attributes, 2, 2, 65535, 65535},
      {"cells of 1000 pixels in a large area", TerminalGraphics::kitty, "\x1b[6;1000;1000t" + attributes, 400, 200, 0, 0},
      {"sixel images of 99999 pixels", TerminalGraphics::automatic,
       "\x1b[6;1000;1000t\x1b[?2;0;99999;99999S" + attributes, 400, 200, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringTerminal terminal;
    terminal.resize(c.columns, c.rows, c.pixelWidth, c.pixelHeight);
    const pid_t child = ::fork();  // before the answering thread starts, as above
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        testing::HeadlessDemo demo(5);
        auto display = makeTerminalDisplay({.inputFd = terminal.slave(),
                                            .outputFd = terminal.slave(),
                                            .trueColour = true,
                                            .outputWait = 200ms,
                                            .graphics = c.graphics,
                                            .multiplexer = false});
        std::string why;
        if (!display->openMode(why)) ::_exit(100);
        display->present(demo.screen());
        display->restore();
      } catch (const std::bad_alloc&) {
        ::_exit(101);
      }
      ::_exit(0);
    }
    terminal.answerWith(c.answer, 0ms);
    std::string stream;
    int status = 0;
    rusage usage{};
    for (const auto giveUp = SteadyClock::now() + 20s; ::wait4(child, &status, WNOHANG, &usage) != child;) {
      stream += terminal.drain();
      if (SteadyClock::now() > giveUp) ::kill(child, SIGKILL);
    }
    stream += terminal.drain();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_LT(usage.ru_maxrss, 256L * 1024) << "KiB at the most";
    // Every image sent within 1280 x 960 and the cells it reaches into (here
    // of 1000 pixels): sixel's picture and the black to the ends of its
    // cells, kitty's canvas, whose rows go on to the ends of its cells and
    // whose 320 columns kitty widens.
    int images = 0;
    const auto sizesAfter = [&](std::string_view start, std::string_view between, int mostWidth, int mostHeight) {
      for (std::size_t at = stream.find(start); at != std::string::npos; at = stream.find(start, at + 1), ++images) {
        const char* p = stream.c_str() + at + start.size();
        char* end = nullptr;
        const long width = std::strtol(p, &end, 10);
        ASSERT_TRUE(std::string_view(end).starts_with(between)) << stream.substr(at, 40);
        const long height = std::strtol(end + between.size(), nullptr, 10);
        EXPECT_LE(width, mostWidth);
        EXPECT_LE(height, mostHeight);
      }
    };
    sizesAfter("a=T,f=100,q=2,C=1,i=1,p=1,s=", ",v=", 1280, 960 + 2 * 1000);
    sizesAfter("\"1;1;", ";", 1280 + 1000, 960 + 1000);
    EXPECT_EQ(images > 0, c.columns == 400) << "an image where a believable one fits";
  }
}

TEST(TerminalProbe, NoQueriesInsideAMultiplexerOrForHalfBlocks) {
  struct Case {
    TerminalGraphics graphics;
    bool multiplexer;
    std::string picture;  // what the first frame draws with
  };
  // A picture asked for inside a multiplexer: laid out from the kernel's
  // window size (cells of 10 x 20 pixels).
  const Case cases[] = {
      {TerminalGraphics::automatic, true, "\xe2\x96"},
      {TerminalGraphics::halfBlocks, false, "\xe2\x96"},
      {TerminalGraphics::sixel, true, "\x1bP9;1;0q\"1;1;320;252"},  // to the ends of 12 cells of 21
      {TerminalGraphics::kitty, true, "\x1b_Ga=T,"},
  };
  for (const auto& [graphics, multiplexer, picture] : cases) {
    SCOPED_TRACE(picture);
    AnsweringTerminal terminal(480, 300);
    auto display = makeTerminalDisplay({.inputFd = terminal.slave(),
                                        .outputFd = terminal.slave(),
                                        .trueColour = true,
                                        .graphics = graphics,
                                        .multiplexer = multiplexer});
    std::string why;
    const auto start = SteadyClock::now();
    ASSERT_TRUE(display->openMode(why)) << why;
    EXPECT_LT(SteadyClock::now() - start, 150ms) << "a multiplexer was asked and waited for";
    testing::HeadlessDemo demo(20);
    display->present(demo.screen());
    const std::string drawn = terminal.drain();
    EXPECT_EQ(drawn.find("\x1b[c"), std::string::npos);
    EXPECT_EQ(drawn.find("\x1b_Gi=31"), std::string::npos);
    EXPECT_NE(drawn.find(picture), std::string::npos);
    display->restore();
  }
}

TEST(TerminalProbe, AskedForPictureIsUsedWhateverTheAnswer) {
  AnsweringTerminal terminal(480, 280);
  terminal.answerWith(plainAnswer, 0ms);
  auto display = makeTerminalDisplay({.inputFd = terminal.slave(),
                                      .outputFd = terminal.slave(),
                                      .graphics = TerminalGraphics::sixel,
                                      .multiplexer = false});
  std::string why;
  ASSERT_TRUE(display->openMode(why)) << why;
  testing::HeadlessDemo demo(20);
  display->present(demo.screen());
  // The cell size from the kernel's window size, as none came back.
  EXPECT_NE(terminal.drain().find("\x1bP9;1;0q\"1;1;320;240"), std::string::npos);
  display->restore();
}

// The colours of the half blocks from the answers, with COLORTERM unset
// (the terminal's palette, 24-bit or xterm's colours), the terminal's
// palette given back at the end; COLORTERM=truecolor decides at once.
TEST(TerminalProbe, ColoursFromTheAnswers) {
  enum class Mode { palette, trueColour, xterm };
  struct Case {
    const char* name;
    std::string answer;
    std::chrono::milliseconds delay = 0ms;
    bool byteByByte = false;
    Mode mode;
    const char* colorterm = nullptr;
    bool multiplexer = false;
  };
  const std::string trueColour = "\x1bP1$r0;48:2::1:2:3m\x1b\\";
  const std::string palette = "\x1b]4;0;rgb:0000/0000/0000\x1b\\";
  const Case cases[] = {
      {"palette answered", trueColour + palette + plainAnswer, 0ms, false, Mode::palette},
      {"palette answered, a byte at a time", trueColour + palette + plainAnswer, 0ms, true, Mode::palette},
      {"24-bit read back", trueColour + plainAnswer, 0ms, false, Mode::trueColour},
      {"24-bit read back, a byte at a time", trueColour + plainAnswer, 0ms, true, Mode::trueColour},
      {"256 colours read back", "\x1bP1$r0;48;5;16m\x1b\\" + plainAnswer, 0ms, false, Mode::xterm},
      {"not understood", "\x1bP0$r\x1b\\" + plainAnswer, 0ms, false, Mode::xterm},
      {"garbage", "\x1bP1$r48;2;1;2;3\x1b]4;0;?\x1b\\\x1b]4;0\x1b\\\x1b]4;0;rgb:zz\x07" + plainAnswer, 0ms, false,
       Mode::xterm},
      // The colour reply ended by ESC alone, the device attributes after it.
      {"palette answered, ended by a lone ESC", palette.substr(0, palette.size() - 1) + plainAnswer, 0ms, false,
       Mode::palette},
      {"missing", plainAnswer, 0ms, false, Mode::xterm},
      {"too late", trueColour + palette + plainAnswer, 350ms, false, Mode::xterm},
      {"COLORTERM=truecolor decides", "\x1bP1$r0;48;5;16m\x1b\\" + plainAnswer, 0ms, false, Mode::trueColour,
       "truecolor"},
      {"a multiplexer: nothing asked", "", 0ms, false, Mode::xterm, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment environment;
    if (c.colorterm != nullptr) environment.colorTerm = c.colorterm;
    AnsweringTerminal terminal;
    terminal.answerWith(c.answer, c.delay, c.byteByByte);
    auto display = makeTerminalDisplay({.inputFd = terminal.slave(),
                                        .outputFd = terminal.slave(),
                                        .environment = environment,
                                        .multiplexer = c.multiplexer,
                                        .utf8Locale = true});
    std::string why;
    ASSERT_TRUE(display->openMode(why)) << why;
    testing::HeadlessDemo demo(20);
    display->present(demo.screen());
    std::string drawn = terminal.drain();
    if (const auto queries = drawn.find(terminalQueries); queries != std::string::npos) {
      drawn.erase(0, queries + terminalQueries.size());  // the frame alone
    } else {
      EXPECT_TRUE(c.multiplexer) << "the queries were not sent";
    }
    const bool paletteSet = drawn.find("\x1b]4;0;rgb:") != std::string::npos;
    const auto has = [&](std::string_view form) {  // as the first colour of an SGR, or the second
      return drawn.find("\x1b[" + std::string(form)) != std::string::npos ||
             drawn.find(";4" + std::string(form).substr(1)) != std::string::npos;
    };
    const bool rgb = has("38;2;") || has("48;2;");
    const bool indexed = has("38;5;") || has("48;5;");
    EXPECT_EQ(paletteSet, c.mode == Mode::palette);
    EXPECT_EQ(rgb, c.mode == Mode::trueColour);
    EXPECT_EQ(indexed, c.mode != Mode::trueColour);
    EXPECT_EQ(keysOf(*display), "");  // late or not, no answer is read as keys
    display->restore();
    const std::string end = terminal.drain();
    // The palette as it was: entry 0 as answered, the rest (not answered)
    // reset to the terminal's own; the default palette, here.
    testing::CellGrid grid(48, 14);
    grid.apply(drawn + end);
    EXPECT_TRUE(paletteIs(grid, testing::ColourScheme::terminalDefaults()));
    EXPECT_FALSE(grid.alternateScreen());
    EXPECT_EQ(grid.paletteResets() > 0, c.mode == Mode::palette);
  }
}

// A colour scheme of the user's (entries 0-21 redefined, 16 orange): the
// palette mode reads every entry it sets and sets each back exactly at the
// end, as the terminal reported it, in 16 bits a component or in 8.
TEST(TerminalProbe, TheUsersColourSchemeComesBackExactly) {
  for (const int digits : {4, 2}) {
    SCOPED_TRACE(std::to_string(digits) + " digits a component");
    AnsweringTerminal terminal;
    const auto scheme = testing::ColourScheme::user(digits);
    testing::SchemeAnswerer answering(terminal.master(), scheme);
    TerminalChoice choice;
    auto display = makeTerminalDisplay({.inputFd = terminal.slave(),
                                        .outputFd = terminal.slave(),
                                        .trueColour = true,
                                        .multiplexer = false,
                                        .choice = &choice});
    std::string why;
    const auto start = SteadyClock::now();
    ASSERT_TRUE(display->openMode(why)) << why;
    EXPECT_LT(SteadyClock::now() - start, 150ms) << "the answers were waited for to the end of the wait";
    EXPECT_EQ(choice.graphics, TerminalGraphics::paletteHalfBlocks);
    testing::HeadlessDemo demo(20);
    display->present(demo.screen());
    ASSERT_TRUE(answering.waitFor("\x1b[?2026l", 2s));
    testing::CellGrid grid(48, 14);
    scheme.setIn(grid);
    grid.apply(answering.written());
    EXPECT_FALSE(paletteIs(grid, scheme)) << "the demo's palette is set meanwhile";
    EXPECT_EQ(keysOf(*display), "");  // no answer is read as keys
    display->restore();  // all written when it returns
    answering.stop();
    testing::CellGrid after(48, 14);
    scheme.setIn(after);
    after.apply(answering.written() + terminal.drain());
    EXPECT_TRUE(paletteIs(after, scheme));
    EXPECT_EQ(after.paletteResets(), 0) << "every entry was answered";
  }
}

// FIREDEMO_DEBUG: two lines on standard error once the terminal is given
// back (none before), with what it answered and what it shows and why.
TEST(TerminalProbe, DebugLinesOnceTheTerminalIsGivenBack) {
  struct Case {
    std::optional<bool> debug;
    std::string answer;
    std::vector<std::string> said;  // in order
  };
  const Case cases[] = {
      {true, "\x1b[6;15;7t\x1bP1$r48:2::1:2:3m\x1b\\\x1b]4;0;rgb:0/0/0\x07" + plainAnswer,
       {"the terminal answered: cell 7 x 15, 24-bit colour read back, 1 palette entry read back, device attributes\n",
        "the terminal shows half blocks in the terminal's palette set to the screen's, 40 x 14 of 48 x 14 cells 2.14 "
        "times as tall as wide: the palette entry was read back\n"}},
      {true, sixelAnswer, {"cell 10 x 20, largest sixel image 1000 x 1000, device attributes with sixel\n",
                           "sixel image at scale 1 in 48 x 14 cells of 10 x 20 pixels: the device attributes list sixel"}},
      {true, plainAnswer, {"xterm's 256 colours", "no 24-bit colour in COLORTERM or read back"}},
      {false, plainAnswer, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    AnsweringTerminal terminal;
    terminal.answerWith(c.answer, 0ms);
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    const int savedStderr = ::dup(2);
    ::dup2(::fileno(errors), 2);
    auto display = makeTerminalDisplay(
        // A UTF-8 locale whatever this test runs in: the note of another one is not a debug line.
        {.inputFd = terminal.slave(), .outputFd = terminal.slave(), .multiplexer = false, .debug = c.debug,
         .utf8Locale = true});
    std::string why;
    const bool opened = display->openMode(why);
    testing::HeadlessDemo demo(20);
    display->present(demo.screen());
    const off_t beforeRestore = ::lseek(::fileno(errors), 0, SEEK_END);
    display->restore();
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ASSERT_TRUE(opened) << why;
    EXPECT_EQ(beforeRestore, 0) << "written before the terminal was given back";
    std::string said(4096, '\0');
    ::lseek(::fileno(errors), 0, SEEK_SET);
    said.resize(static_cast<std::size_t>(std::max<ssize_t>(::read(::fileno(errors), said.data(), said.size()), 0)));
    std::fclose(errors);
    terminal.drain();
    if (c.said.empty()) {
      EXPECT_EQ(said, "");
      continue;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    std::size_t at = 0;
    for (const std::string& part : c.said) {
      at = said.find(part, at);
      EXPECT_NE(at, std::string::npos) << part << " in " << said;
      if (at == std::string::npos) break;
    }
  }
}

// The half blocks drawn in the cells' shape as the terminal reports it:
// the picture's lit cells (the whole screen in one bright colour) measured
// as a person would, in pixels.
TEST(TerminalProbe, HalfBlocksAreFourByThreeInTheReportedCells) {
  struct Case {
    const char* name;
    std::string answer;
    int windowWidth, windowHeight;  // the kernel's window size in pixels
    double cellWidth, cellHeight;   // the cells' true shape
  };
  const Case cases[] = {
      {"cell 7 x 15", "\x1b[6;15;7t" + plainAnswer, 0, 0, 7, 15},
      {"cell 8 x 17", "\x1b[6;17;8t" + plainAnswer, 0, 0, 8, 17},
      {"cell 9 x 18", "\x1b[6;18;9t" + plainAnswer, 0, 0, 9, 18},
      {"text area 389 x 210: cells of 8.1 x 15", "\x1b[4;210;389t" + plainAnswer, 0, 0, 389.0 / 48, 15},
      {"the kernel's window size: cells of 7 x 17", plainAnswer, 336, 238, 7, 17},
      // A text area that counts a scrollbar and the borders, as one terminal
      // reports it: the kernel's size is the exact one.
      {"the kernel's size before a text area with a scrollbar", "\x1b[4;214;400t" + plainAnswer, 384, 210, 8, 15},
      {"nothing: twice as tall as wide", plainAnswer, 0, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringTerminal terminal(c.windowWidth, c.windowHeight);
    terminal.answerWith(c.answer, 0ms);
    auto display = makeTerminalDisplay({.inputFd = terminal.slave(),
                                        .outputFd = terminal.slave(),
                                        .trueColour = true,
                                        .multiplexer = false});
    std::string why;
    ASSERT_TRUE(display->openMode(why)) << why;
    testing::HeadlessDemo demo;
    int bright = 1;
    while (widenPalette(demo.screen().palette())[bright] == Rgb8{0, 0, 0}) ++bright;
    demo.screen().pixels().fill(static_cast<ColourIndex>(bright));
    display->present(demo.screen());
    testing::CellGrid grid(48, 14);
    grid.apply(terminal.drain());
    int left = 48, right = -1, top = 14, bottom = -1;
    for (int r = 0; r < 14; ++r) {
      for (int col = 0; col < 48; ++col) {
        if (grid.upper(r, col) == Rgb8{0, 0, 0} && grid.lower(r, col) == Rgb8{0, 0, 0}) continue;
        left = std::min(left, col);
        right = std::max(right, col);
        top = std::min(top, r);
        bottom = std::max(bottom, r);
      }
    }
    ASSERT_GE(right, left);
    const double aspect = (right - left + 1) * c.cellWidth / ((bottom - top + 1) * c.cellHeight);
    EXPECT_NEAR(aspect / (4.0 / 3.0), 1.0, 0.02) << (right - left + 1) << " x " << (bottom - top + 1) << " cells";
    display->restore();
  }
}

// A terminal that answers every round of queries (each ending with the
// device attributes) with what `answer` holds at the time, reading all the
// display writes.
class EveryQueryAnswered {
 public:
  explicit EveryQueryAnswered(int master) : master_(master) {
    reader_ = std::thread([this] {
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        std::lock_guard lock(mutex_);
        read_.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t at = read_.find("\x1b[c", answered_); at != std::string::npos;
             at = read_.find("\x1b[c", answered_)) {
          answered_ = at + 3;
          ++queries_;
          if (::write(master_, answer_.data(), answer_.size()) < 0) std::abort();
        }
      }
    });
  }
  ~EveryQueryAnswered() {
    stop_ = true;
    reader_.join();
  }
  void answer(std::string a) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(a);
  }
  // Waits (2 s at most) for `text` among what was read since the last
  // forget(); true when it came.
  bool waitFor(std::string_view text) {
    const auto giveUp = SteadyClock::now() + 2s;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (read_.find(text) != std::string::npos) return true;
      }
      if (SteadyClock::now() > giveUp) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  void forget() {
    std::lock_guard lock(mutex_);
    read_.clear();
    answered_ = 0;
  }
  int queries() {
    std::lock_guard lock(mutex_);
    return queries_;
  }

 private:
  int master_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string read_, answer_;
  std::size_t answered_ = 0;  // read_ is answered up to here
  int queries_ = 0;
  std::thread reader_;
};

// Sixel after resizes: the sizes asked again each time, the image as large
// as the terminal's new largest sixel image allows, larger and smaller.
TEST(TerminalProbe, ResizeAsksAgainAndTheSixelImageGrowsAndShrinks) {
  AnsweringTerminal terminal;  // 48 x 14 cells of 10 x 20 pixels
  EveryQueryAnswered answering(terminal.master());
  const auto sizes = [](int width, int height) {
    return "\x1b[4;" + std::to_string(height) + ";" + std::to_string(width) + "t\x1b[6;20;10t\x1b[?2;0;" +
           std::to_string(width) + ";" + std::to_string(height) + "S\x1b[?63;4c";
  };
  answering.answer(sizes(480, 280));
  auto display = makeTerminalDisplay({.inputFd = terminal.slave(), .outputFd = terminal.slave(), .multiplexer = false});
  std::string why;
  ASSERT_TRUE(display->openMode(why)) << why;
  testing::HeadlessDemo demo(20);
  display->present(demo.screen());
  EXPECT_TRUE(answering.waitFor("\x1bP9;1;0q\"1;1;320;240"));  // scale 1
  EXPECT_EQ(answering.queries(), 1);

  struct Step {
    int columns, rows;
    const char* image;
  };
  // 1200 x 1000 pixels: scale 3 (the last row kept free: 980 high); then back to scale 1.
  for (const Step step : {Step{120, 50, "\"1;1;960;720"}, Step{48, 14, "\"1;1;320;240"}}) {
    SCOPED_TRACE(step.image);
    answering.forget();
    answering.answer(sizes(step.columns * 10, step.rows * 20));
    terminal.resize(step.columns, step.rows, 0, 0);
    const int before = answering.queries();
    ::raise(SIGWINCH);  // the kernel signals only the terminal's foreground group
    demo.next();
    display->present(demo.screen());
    EXPECT_TRUE(answering.waitFor(resizeQueries));
    EXPECT_TRUE(answering.waitFor(step.image));
    EXPECT_EQ(answering.queries(), before + 1);
  }
  EXPECT_EQ(keysOf(*display), "");
  display->restore();
}

TEST(TerminalProbe, ResizeTakesTheImageAwayAndLaysItOutAgain) {
  AnsweringTerminal terminal(480, 280);  // cells of 10 x 20 pixels
  auto display = makeTerminalDisplay({.inputFd = terminal.slave(),
                                      .outputFd = terminal.slave(),
                                      .graphics = TerminalGraphics::kitty,
                                      .replyWait = 10ms});
  std::string why;
  ASSERT_TRUE(display->openMode(why)) << why;
  testing::HeadlessDemo demo(20);
  display->present(demo.screen());
  // 480 x 280 pixels: scale 1, sent as shown from cell 8, 1.
  EXPECT_NE(terminal.drain().find("\x1b[2;9H\x1b_Ga=T,f=100,q=2,C=1,i=1,p=1,s=320,v=240,X=0,Y=0,"),
            std::string::npos);

  terminal.resize(80, 30, 800, 600);
  ::raise(SIGWINCH);  // the kernel signals only the terminal's foreground group
  demo.next();
  display->present(demo.screen());
  // 800 x 600 pixels: scale 2, kitty widens the image over 64 x 24 cells from 8, 3.
  const std::string drawn = terminal.drain();
  // The sizes asked again (no reply: the bounded wait), then the image taken away.
  EXPECT_TRUE(drawn.starts_with(std::string(resizeQueries) + "\x1b_Ga=d,d=I,i=1,q=2\x1b\\")) << drawn.substr(0, 40);
  EXPECT_NE(drawn.find("\x1b[4;9H\x1b_Ga=T,f=100,q=2,C=1,i=1,p=1,s=320,v=480,c=64,r=24,"), std::string::npos);
  display->restore();
}

}  // namespace
}  // namespace firedemo
