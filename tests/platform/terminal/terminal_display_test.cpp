// The terminal display on a pseudo-terminal: modes taken and given back
// exactly, frames drawn, keys read, frames skipped while the terminal is
// behind, resizing, the restore (the alternate screen left, and the palette
// given back after the palette mode) on every signal that ends the process
// and on a stop, and writes that an end signal cuts short.

#include "platform/terminal/terminal_display.hpp"
#include "platform/terminal/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"
#include "platform/terminal/half_block_encoder.hpp"
#include "platform/terminal/terminal_graphics.hpp"
#include "platform/terminal/terminal_modes.hpp"
#include "tests/platform/terminal/cell_grid.hpp"
#include "tests/platform/terminal/colour_scheme.hpp"
#include "tests/support/default_signals.hpp"
#include "tests/support/headless_demo.hpp"
#include "tests/support/pseudo_terminal.hpp"

using namespace firedemo::terminal;

namespace firedemo {
namespace {

using namespace std::chrono_literals;
using testing::CellGrid;
using testing::HeadlessDemo;

constexpr int ptyColumns = 40, ptyRows = 12;

// The pseudo-terminal the display draws on, ptyColumns x ptyRows cells.
class Pty : public testing::PseudoTerminal {
 public:
  Pty() : PseudoTerminal(ptyColumns, ptyRows) {}

  // Types the bytes and waits (at most 5 s) until the terminal's input
  // holds them all, passed as typed in its raw mode.
  void type(std::string_view bytes) {
    const int before = waitingInput();
    ASSERT_EQ(::write(master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (waitingInput() < before + static_cast<int>(bytes.size())) {
      ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the typed bytes did not reach the terminal's input";
      std::this_thread::sleep_for(1ms);
    }
  }

  // The bytes typed that the display has not read yet (-1 once hung up).
  int waitingInput() const {
    int n = 0;
    return ::ioctl(slave(), FIONREAD, &n) == 0 ? n : -1;
  }
};

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

termios modesOf(int fd) {
  termios t{};
  EXPECT_EQ(::tcgetattr(fd, &t), 0);
  return t;
}

// Half blocks, as the terminal's answers are not what these tests are about.
std::unique_ptr<Display> displayOn(const Pty& pty, std::chrono::milliseconds outputWait = 25ms) {
  return makeTerminalDisplay({.readKeys = true,
                              .inputFd = pty.slave(),
                              .outputFd = pty.slave(),
                              .trueColour = true,
                              .outputWait = outputWait,
                              .graphics = TerminalGraphics::halfBlocks});
}

std::vector<Keystroke> take(KeystrokeQueue& buffer) {
  std::vector<Keystroke> out;
  while (const auto k = buffer.pop()) out.push_back(*k);
  return out;
}

// The grid's cells against a frame encoded alone for the same size.
::testing::AssertionResult sameCells(const CellGrid& a, const CellGrid& b, int columns, int rows) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (a.upper(r, c) != b.upper(r, c) || a.lower(r, c) != b.lower(r, c)) {
        return ::testing::AssertionFailure() << "cell row " << r << " column " << c << " differs";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

CellGrid expectedGrid(const Screen& screen, int columns, int rows) {
  HalfBlockEncoder encoder(columns, rows, true);
  CellGrid grid(columns, rows);
  grid.apply(encoder.encode(screen.pixels(), screen.palette()));
  return grid;
}

TEST(TerminalDisplay, RefusesOutputThatIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto display = makeTerminalDisplay({.readKeys = false, .inputFd = fds[0], .outputFd = fds[1]});
  std::string why;
  EXPECT_FALSE(display->openMode(why));
  EXPECT_NE(why.find("not a terminal"), std::string::npos) << why;
  display->restore();  // safe when never opened
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TerminalDisplay, TakesTheTerminalOverAndGivesItBackExactly) {
  Pty pty;
  const termios found = modesOf(pty.slave());
  HeadlessDemo demo(20);
  auto display = displayOn(pty);
  std::string why;
  ASSERT_TRUE(display->openMode(why)) << why;

  const termios raw = modesOf(pty.slave());
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag, found.c_oflag);  // output processing as found
  EXPECT_EQ(raw.c_cc[VMIN], 0);

  CellGrid grid(ptyColumns, ptyRows);
  display->present(demo.screen());
  grid.apply(pty.drain());
  EXPECT_TRUE(grid.cursorHidden());
  EXPECT_TRUE(grid.alternateScreen());
  EXPECT_TRUE(sameCells(grid, expectedGrid(demo.screen(), ptyColumns, ptyRows), ptyColumns, ptyRows));

  display->restore();
  const std::string end = pty.drain();
  EXPECT_TRUE(end.ends_with(terminalRestoreBytes));
  grid.apply(end);
  EXPECT_EQ(grid.unexpected(), "");
  EXPECT_FALSE(grid.cursorHidden());
  EXPECT_FALSE(grid.alternateScreen());  // the user's screen is back
  EXPECT_FALSE(grid.synchronized());
  EXPECT_EQ(grid.cursorRow(), 0);
  EXPECT_EQ(grid.cursorColumn(), 0);
  EXPECT_EQ(grid.at(5, 5).glyph, static_cast<std::uint32_t>(' '));
  EXPECT_EQ(grid.at(5, 5).bg, (Rgb8{0, 0, 0}));  // the default background: colours were reset first
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), found));

  display->restore();  // a second time does nothing
  EXPECT_EQ(pty.drain(), "");
}

TEST(TerminalDisplay, RedirectedInputLeavesTheTerminalKeysAlone) {
  Pty pty;
  const termios found = modesOf(pty.slave());
  auto display = makeTerminalDisplay({.readKeys = false, .inputFd = -1, .outputFd = pty.slave(), .trueColour = false});
  std::string why;
  ASSERT_TRUE(display->openMode(why)) << why;
  EXPECT_EQ(modesOf(pty.slave()).c_lflag & (ECHO | ICANON | ISIG), 0u);  // typing does not echo into the picture
  pty.type("a ");
  KeystrokeQueue buffer;
  display->collectKeys(buffer);
  EXPECT_TRUE(buffer.empty());
  display->restore();
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), found));
}

// The displays that read a terminal's keys: the terminal display, and the
// one that reads them without drawing.
struct KeyReader {
  const char* name;
  std::unique_ptr<Display> (*make)(const Pty&);
  friend void PrintTo(const KeyReader& r, std::ostream* os) { *os << r.name; }
};
const KeyReader keyReaders[] = {
    {"TerminalDisplay", [](const Pty& pty) { return displayOn(pty); }},
    {"KeysOnly", [](const Pty& pty) { return makeTerminalKeysDisplay(pty.slave()); }},
};

class KeysTest : public ::testing::TestWithParam<KeyReader> {
 protected:
  void SetUp() override {
    found_ = modesOf(pty_.slave());
    display_ = GetParam().make(pty_);
    std::string why;
    ASSERT_TRUE(display_->openMode(why)) << why;
  }

  // Every key handed over, the buffer emptied after each collect, until none
  // comes and every byte typed was read (a collect reads for a frame's time
  // budget at most, which a loaded machine can use up early).
  std::vector<Keystroke> keys() {
    std::vector<Keystroke> out;
    KeystrokeQueue buffer;
    for (;;) {
      display_->collectKeys(buffer);
      if (buffer.empty() && pty_.waitingInput() <= 0) return out;
      for (const Keystroke k : take(buffer)) out.push_back(k);
    }
  }

  Pty pty_;
  termios found_{};
  std::unique_ptr<Display> display_;
};

TEST_P(KeysTest, InOrderWithTheLoneEscAfterItsWait) {
  EXPECT_EQ(modesOf(pty_.slave()).c_lflag & (ECHO | ICANON | ISIG), 0u);
  pty_.type("\x1b[Aa\x03");
  EXPECT_EQ(keys(), (std::vector<Keystroke>{{0xE0, 72}, {'a', 30}, {3, 46}}));

  pty_.type("\x1b");
  EXPECT_TRUE(keys().empty());  // perhaps the start of a sequence
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(keys(), (std::vector<Keystroke>{{27, 1}}));

  // A sequence split between two reads is still one key.
  pty_.type("\x1b[1;");
  EXPECT_TRUE(keys().empty());
  pty_.type("5D");
  EXPECT_EQ(keys(), (std::vector<Keystroke>{{0xE0, 115}}));

  display_->restore();
  EXPECT_TRUE(sameModes(modesOf(pty_.slave()), found_));
}

// Keys typed ahead wait as in a PC's keyboard buffer: 15 of them; a key
// typed while 15 wait is dropped, one typed once there is room is kept. The
// demo takes one a frame.
TEST_P(KeysTest, AtMostFifteenKeysWaitAndTheRestAreDropped) {
  KeystrokeQueue buffer;
  std::string seen;
  const auto frames = [&](int n) {
    for (int frame = 0; frame < n; ++frame) {
      display_->collectKeys(buffer);
      if (const auto k = buffer.pop()) seen += static_cast<char>(k->code);
    }
  };
  pty_.type(std::string(20, 'x') + " ");  // twenty keys and the space bar at once
  frames(1);
  pty_.type("yz");  // 14 wait: the y has room, the z does not
  frames(30);
  EXPECT_EQ(seen, std::string(15, 'x') + "y");
  pty_.type("\x1b[A");
  frames(2);
  EXPECT_EQ(seen.size(), 17u);
  EXPECT_EQ(seen.back(), '\xe0') << "a key is kept once the buffer has room";
}

TEST_P(KeysTest, WhatFollowsTheEndingKeyStaysForTheNextReader) {
  pty_.type(" \x1b[Axyz");  // typed in one burst, fewer bytes than the buffer has room for
  KeystrokeQueue buffer;
  display_->collectKeys(buffer);
  EXPECT_EQ(take(buffer), (std::vector<Keystroke>{{' ', 57}}));
  display_->restore();
  EXPECT_TRUE(sameModes(modesOf(pty_.slave()), found_));

  termios next = modesOf(pty_.slave());  // the next program reads byte by byte
  next.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  next.c_cc[VMIN] = 0;
  next.c_cc[VTIME] = 0;
  ASSERT_EQ(::tcsetattr(pty_.slave(), TCSANOW, &next), 0);
  char rest[16];
  const ssize_t n = ::read(pty_.slave(), rest, sizeof rest);
  EXPECT_EQ(std::string(rest, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "\x1b[Axyz");
}

TEST_P(KeysTest, AHangUpEndsTheRun) {
  pty_.type("a");
  pty_.closeMaster();  // no hang-up signal: the terminal is not this process's own
  EXPECT_FALSE(display_->endRequested());
  for (int i = 0; i < 3 && !display_->endRequested(); ++i) keys();
  EXPECT_TRUE(display_->endRequested());
  display_->restore();
}

INSTANTIATE_TEST_SUITE_P(Readers, KeysTest, ::testing::ValuesIn(keyReaders),
                         [](const ::testing::TestParamInfo<KeyReader>& info) { return std::string(info.param.name); });

TEST(TerminalKeysDisplay, WritesNothingOnTheTerminal) {
  Pty pty;
  HeadlessDemo demo(3);
  auto display = makeTerminalKeysDisplay(pty.slave());
  std::string why;
  ASSERT_TRUE(display->openMode(why)) << why;
  display->present(demo.screen());
  display->restore();
  EXPECT_EQ(pty.drain(), "");
}

TEST(TerminalDisplay, SkipsFramesWhileTheTerminalIsBehindAndCatchesUpWhole) {
  Pty pty;
  constexpr int columns = 200, rows = 60;  // a whole frame is more than the terminal's queue holds
  pty.resize(columns, rows);
  HeadlessDemo demo(20);
  auto display = displayOn(pty, 0ms);  // never wait: a terminal that is not read is behind at once
  std::string why;
  ASSERT_TRUE(display->openMode(why)) << why;
  constexpr int frames = 30;
  for (int i = 0; i < frames; ++i) {
    demo.next();
    display->present(demo.screen());
  }
  // Now the terminal reads: what it gets is whole frames, in order, ending
  // with the current screen.
  std::string stream;
  for (int i = 0; i < 10; ++i) {
    stream += pty.drain();
    display->present(demo.screen());
  }
  stream += pty.drain();
  CellGrid grid(columns, rows);
  grid.apply(stream);
  EXPECT_EQ(grid.unexpected(), "");
  EXPECT_TRUE(sameCells(grid, expectedGrid(demo.screen(), columns, rows), columns, rows));
  std::size_t starts = 0;
  for (std::size_t at = stream.find("\x1b[?2026h"); at != std::string::npos; at = stream.find("\x1b[?2026h", at + 1)) {
    ++starts;
  }
  EXPECT_LE(starts, 3u) << "frames were queued behind an unfinished one";
  display->restore();
}

TEST(TerminalDisplay, ResizeLaysOutAgainAndRedrawsWhole) {
  Pty pty;
  HeadlessDemo demo(20);
  auto display = displayOn(pty);
  std::string why;
  ASSERT_TRUE(display->openMode(why)) << why;
  display->present(demo.screen());
  pty.drain();

  pty.resize(90, 20);
  ::raise(SIGWINCH);  // the kernel signals only the terminal's foreground group
  display->present(demo.screen());
  CellGrid fresh(90, 20);  // every cell must come again
  fresh.apply(pty.drain());
  EXPECT_EQ(fresh.glyphsWritten(), 90 * 20);
  EXPECT_TRUE(sameCells(fresh, expectedGrid(demo.screen(), 90, 20), 90, 20));
  display->restore();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
constexpr bool addressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool addressSanitizer = false;
#endif

class LargestTerminalTest : public ::testing::TestWithParam<TerminalGraphics> {};

TEST_P(LargestTerminalTest, MemoryStaysBoundedWhateverSizeTheTerminalReports) {
  Pty pty;
  pty.resize(65535, 65535, 65535, 65535);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!addressSanitizer) {  // which reserves more address space than this for its own use
      // A failed allocation rather than a machine out of memory.
      const rlimit space{1L << 30, 1L << 30};
      ::setrlimit(RLIMIT_AS, &space);
    }
    try {
      HeadlessDemo demo(5);
      auto display = makeTerminalDisplay({.readKeys = true,
                                          .inputFd = pty.slave(),
                                          .outputFd = pty.slave(),
                                          .trueColour = true,
                                          .outputWait = 100ms,
                                          .graphics = GetParam(),
                                          .replyWait = 10ms});
      std::string why;
      if (!display->openMode(why)) ::_exit(100);
      for (int i = 0; i < 3; ++i) {
        demo.next();
        display->present(demo.screen());
      }
      display->restore();
    } catch (const std::bad_alloc&) {
      ::_exit(101);
    }
    ::_exit(0);
  }
  std::string stream;
  int status = 0;
  rusage usage{};
  for (;;) {
    stream += pty.drain();
    if (::wait4(child, &status, WNOHANG, &usage) == child) break;
  }
  stream += pty.drain();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_LT(usage.ru_maxrss, 256L * 1024) << "KiB at the most";
  EXPECT_LT(stream.size(), 64u << 20);
  // The largest picture in the middle of the terminal: 1280 x 480 cells, or
  // an image of 1280 x 960 pixels (kitty's sent 320 x 960, widened by 4 over
  // 1280 x 960 cells of one pixel).
  const char* const corner = GetParam() == TerminalGraphics::kitty   ? "s=320,v=960,c=1280,r=960"
                             : GetParam() == TerminalGraphics::sixel ? "\"1;1;1280;960"
                                                                     : "\x1b[32528;32128H";  // half blocks
  EXPECT_NE(stream.find(corner), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Pictures, LargestTerminalTest,
                         ::testing::Values(TerminalGraphics::halfBlocks, TerminalGraphics::kitty, TerminalGraphics::sixel,
                                           TerminalGraphics::paletteHalfBlocks),
                         [](const ::testing::TestParamInfo<TerminalGraphics>& info) {
                           return std::string(info.param == TerminalGraphics::halfBlocks    ? "HalfBlocks"
                                              : info.param == TerminalGraphics::kitty   ? "Kitty"
                                              : info.param == TerminalGraphics::sixel   ? "Sixel"
                                                                                        : "Palette");
                         });

TEST(TerminalDisplay, HungUpTerminalNeitherBlocksNorFailsAndEndsTheRun) {
  Pty pty;
  HeadlessDemo demo(5);
  // Keys from redirected input: the hang-up is seen on the output.
  auto display = makeTerminalDisplay({.readKeys = false, .inputFd = -1, .outputFd = pty.slave(), .trueColour = true});
  std::string why;
  ASSERT_TRUE(display->openMode(why)) << why;
  pty.closeMaster();
  display->present(demo.screen());
  KeystrokeQueue buffer;
  display->collectKeys(buffer);
  EXPECT_TRUE(buffer.empty());
  EXPECT_TRUE(display->endRequested()) << "a terminal that hung up ends the run";
  display->restore();
}

// The display a child dies with: no core file, the picture asked for, the
// terminal's answers awaited.
std::unique_ptr<Display> displayToDieWith(const Pty& pty, TerminalGraphics graphics,
                                          std::chrono::milliseconds outputWait = 25ms) {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  return makeTerminalDisplay({.inputFd = pty.slave(),
                              .outputFd = pty.slave(),
                              .trueColour = true,
                              .outputWait = outputWait,
                              .graphics = graphics,
                              .multiplexer = false});
}

// A terminal with the user's scheme, given `stream`: its screen and cursor
// and the scheme are back.
::testing::AssertionResult givenBack(const std::string& stream, int columns, int rows,
                                     const testing::ColourScheme& scheme) {
  CellGrid grid(columns, rows);
  scheme.setIn(grid);
  grid.apply(stream);
  if (grid.alternateScreen()) return ::testing::AssertionFailure() << "still on the alternate screen";
  if (grid.cursorHidden()) return ::testing::AssertionFailure() << "the cursor hidden";
  if (grid.synchronized()) return ::testing::AssertionFailure() << "inside a synchronized update";
  return paletteIs(grid, scheme) << " (the user's scheme)";
}

// The same, once what the display writes has reached `answering` (5 s at most).
::testing::AssertionResult givenBackSoon(testing::SchemeAnswerer& answering, int columns, int rows,
                                         const testing::ColourScheme& scheme) {
  for (const auto giveUp = std::chrono::steady_clock::now() + 5s;; std::this_thread::sleep_for(5ms)) {
    auto result = givenBack(answering.written(), columns, rows, scheme);
    if (result || std::chrono::steady_clock::now() > giveUp) return result;
  }
}

// Half blocks, and the palette mode, whose palette is given back while
// stopped and set again once continued.
class StopTest : public ::testing::TestWithParam<TerminalGraphics> {};

TEST_P(StopTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  const bool palette = GetParam() == TerminalGraphics::paletteHalfBlocks;
  Pty pty;
  const termios found = modesOf(pty.slave());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setpgid(0, 0);  // a group of its own, so the stop is never discarded
    HeadlessDemo demo(5);
    auto display = makeTerminalDisplay({.inputFd = pty.slave(),
                                        .outputFd = pty.slave(),
                                        .trueColour = true,
                                        .graphics = GetParam(),
                                        .multiplexer = false});
    std::string why;
    if (!display->openMode(why)) ::_exit(100);
    for (int i = 0; i < 60; ++i) {
      display->present(demo.screen());
      std::this_thread::sleep_for(20ms);
    }
    display->restore();
    ::_exit(0);
  }
  // The terminal, with a scheme of the user's, answers after the fork (a
  // child forked beside a running thread may find the allocator locked).
  const auto scheme = testing::ColourScheme::user();
  testing::SchemeAnswerer answering(pty.master(), scheme);
  const auto waitFor = [&](auto done) {
    int status = 0;
    for (const auto giveUp = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < giveUp;) {
      if (::waitpid(child, &status, WNOHANG | WUNTRACED | WCONTINUED) == child && done(status)) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  ASSERT_TRUE(answering.waitFor("\x1b[?2026l", 5s)) << "no frame";
  ::kill(child, SIGTSTP);
  ASSERT_TRUE(waitFor([](int status) { return WIFSTOPPED(status); }));
  EXPECT_TRUE(givenBackSoon(answering, ptyColumns, ptyRows, scheme)) << "while stopped";
  std::string stream = answering.written();
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), found)) << "the terminal's own modes while stopped";

  const std::size_t stoppedAt = stream.size();
  ::kill(child, SIGCONT);
  // Raw again once continued: the modes looked at until they are, or the
  // child has ended (its frames last a second).
  int status = 0;
  bool raw = false, ended = false;
  for (const auto giveUp = std::chrono::steady_clock::now() + 10s;
       !raw && !ended && std::chrono::steady_clock::now() < giveUp;) {
    raw = sameModes(modesOf(pty.slave()), rawMode(found));
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!raw && !ended) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(raw) << "raw again once continued";
  if (!ended) {
    ASSERT_TRUE(waitFor([&](int s) { status = s; return WIFEXITED(s); }));
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(givenBackSoon(answering, ptyColumns, ptyRows, scheme)) << "at the end";
  answering.stop();
  stream = answering.written().substr(stoppedAt);
  // Continued, it hid the cursor again and drew the whole picture again
  // (in the palette mode, with the palette set again).
  EXPECT_TRUE(stream.starts_with(terminalTakeOverBytes));
  EXPECT_EQ(stream.find("\x1b]4;255;rgb:") != std::string::npos, palette);
  CellGrid redrawn(ptyColumns, ptyRows);
  redrawn.apply(stream.substr(0, stream.rfind(terminalRestoreBytes)));
  EXPECT_EQ(redrawn.glyphsWritten(), ptyColumns * ptyRows);
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), found));
}

INSTANTIATE_TEST_SUITE_P(Pictures, StopTest, ::testing::Values(TerminalGraphics::halfBlocks, TerminalGraphics::paletteHalfBlocks),
                         [](const ::testing::TestParamInfo<TerminalGraphics>& info) {
                           return std::string(info.param == TerminalGraphics::paletteHalfBlocks ? "Palette" : "HalfBlocks");
                         });

TEST(TerminalDisplay, HalfBlocksInALocaleNotOfUtf8SaySoOnceTheTerminalIsGivenBack) {
  struct Case {
    TerminalGraphics graphics;
    bool utf8;
    bool note;
  };
  const Case cases[] = {
      {TerminalGraphics::halfBlocks, false, true},
      {TerminalGraphics::halfBlocks, true, false},
      {TerminalGraphics::kitty, false, false},  // no characters in the picture
  };
  for (const Case& c : cases) {
    Pty pty;
    pty.resize(100, 40, 1000, 800);
    int notes[2];
    ASSERT_EQ(::pipe2(notes, O_NONBLOCK), 0);
    auto display = makeTerminalDisplay({.inputFd = pty.slave(),
                                        .outputFd = pty.slave(),
                                        .trueColour = true,
                                        .graphics = c.graphics,
                                        .multiplexer = false,
                                        .replyWait = 10ms,
                                        .utf8Locale = c.utf8,
                                        .noteFd = notes[1]});
    std::string why;
    ASSERT_TRUE(display->openMode(why)) << why;
    HeadlessDemo demo(5);
    display->present(demo.screen());
    char note[512];
    EXPECT_LT(::read(notes[0], note, sizeof note), 0) << "nothing said while the picture shows";
    display->restore();
    EXPECT_TRUE(pty.drain().ends_with(terminalRestoreBytes));
    const ssize_t n = ::read(notes[0], note, sizeof note);
    const std::string said(note, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (c.note) {
      EXPECT_TRUE(said.starts_with("firedemo: the locale's characters are not UTF-8;")) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    ::close(notes[0]);
    ::close(notes[1]);
  }
}

// A string (APC, DCS) that another sequence interrupts before its ST, or
// that is never ended: where it starts, or npos.
std::size_t unterminatedString(std::string_view stream) {
  for (std::size_t at = 0; (at = stream.find('\x1b', at)) != std::string_view::npos;) {
    if (at + 1 < stream.size() && (stream[at + 1] == '_' || stream[at + 1] == 'P')) {
      const std::size_t next = stream.find('\x1b', at + 2);
      if (next == std::string_view::npos || next + 1 >= stream.size() || stream[next + 1] != '\\') return at;
      at = next + 2;
    } else {
      ++at;
    }
  }
  return std::string_view::npos;
}

// A terminal that takes in 10 KB a second, behind with each frame, and
// SIGTERM: the restoring bytes still come, within about a second, after
// whole sequences.
TEST(TerminalDisplay, EndSignalOnASlowTerminalStillGivesItBack) {
  for (const TerminalGraphics graphics : {TerminalGraphics::kitty, TerminalGraphics::sixel, TerminalGraphics::halfBlocks}) {
    SCOPED_TRACE(static_cast<int>(graphics));
    Pty pty;
    pty.resize(100, 40, 1000, 800);  // cells of 10 x 20 pixels: an image of scale 2
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const posix::EndSignals ends{SIGTERM};
      HeadlessDemo demo(5);
      auto display = makeTerminalDisplay({.inputFd = pty.slave(),
                                          .outputFd = pty.slave(),
                                          .trueColour = true,
                                          .graphics = graphics,
                                          .multiplexer = false,
                                          .replyWait = 10ms});
      std::string why;
      if (!display->openMode(why)) ::_exit(100);
      KeystrokeQueue keys;
      while (posix::EndSignals::received() == 0) {
        demo.next();
        display->present(demo.screen());
        display->collectKeys(keys);
      }
      display->restore();
      ::_exit(0);
    }
    std::string stream;
    const auto readSlowly = [&] {
      char buffer[1024];
      const ssize_t n = ::read(pty.master(), buffer, sizeof buffer);
      if (n > 0) stream.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(100ms);
    };
    for (int i = 0; i < 8; ++i) readSlowly();
    ::kill(child, SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) != child && std::chrono::steady_clock::now() - start < 5s) readSlowly();
    const auto ended = std::chrono::steady_clock::now() - start;
    if (::waitpid(child, &status, WNOHANG) == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    stream += pty.drain();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_LT(ended, 1600ms);
    EXPECT_TRUE(stream.ends_with(terminalRestoreBytes)) << stream.substr(stream.size() - std::min<std::size_t>(stream.size(), 80));
    EXPECT_EQ(unterminatedString(stream), std::string::npos);
  }
}

// The palette mode asked for where the terminal answers nothing: at the
// end each entry is reset to the terminal's own, by number (a terminal may
// ignore a reset without one), the user's scheme aside.
TEST(TerminalDisplay, PaletteUnansweredIsResetEntryByEntry) {
  Pty pty;
  HeadlessDemo demo(5);
  auto display = makeTerminalDisplay({.inputFd = pty.slave(),
                                      .outputFd = pty.slave(),
                                      .trueColour = true,
                                      .graphics = TerminalGraphics::paletteHalfBlocks,
                                      .multiplexer = false,
                                      .replyWait = 10ms});
  std::string why;
  ASSERT_TRUE(display->openMode(why)) << why;
  display->present(demo.screen());
  display->restore();
  CellGrid grid(ptyColumns, ptyRows);
  testing::ColourScheme::user().setIn(grid);
  grid.apply(pty.drain());
  EXPECT_TRUE(paletteIs(grid, testing::ColourScheme::terminalDefaults()));
  EXPECT_EQ(grid.paletteResets(), 256);
}

// A signal that ends the process, with half blocks or in the palette mode,
// whose restore also gives the terminal's palette back.
class CrashTest : public ::testing::TestWithParam<std::tuple<int, TerminalGraphics>> {};

TEST_P(CrashTest, RestoresThenDiesByTheSameSignal) {
  const auto [signal, graphics] = GetParam();
  Pty pty;
  const termios found = modesOf(pty.slave());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HeadlessDemo demo(5);
    auto display = displayToDieWith(pty, graphics);
    std::string why;
    if (!display->openMode(why)) ::_exit(100);
    display->present(demo.screen());
    if (signal == SIGABRT) std::abort();
    ::raise(signal);
    ::_exit(101);  // survived the signal
  }
  const auto scheme = testing::ColourScheme::user();
  testing::SchemeAnswerer answering(pty.master(), scheme);  // after the fork, as above
  int status = 0;
  for (const auto giveUp = std::chrono::steady_clock::now() + 10s;
       ::waitpid(child, &status, WNOHANG) != child && std::chrono::steady_clock::now() < giveUp;) {
    std::this_thread::sleep_for(2ms);
  }
  answering.stop();
  const std::string stream = answering.written() + pty.drain();  // all it wrote, now that it is gone
  EXPECT_TRUE(givenBack(stream, ptyColumns, ptyRows, scheme));
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal);
  const bool palette = graphics == TerminalGraphics::paletteHalfBlocks;
  EXPECT_EQ(stream.find(paletteQueries()) != std::string::npos, palette);
  EXPECT_TRUE(stream.ends_with(terminalRestoreBytes) || palette);
  EXPECT_TRUE(sameModes(modesOf(pty.slave()), found));
}

// A terminal that has stopped reading, its queue full of frames, and a
// signal that ends the process: what it has not read is dropped, any
// sequence cut short is ended, and the terminal is given back at once.
TEST(TerminalDisplay, FatalSignalWhileTheTerminalIsNotReadingStillGivesItBack) {
  for (const TerminalGraphics graphics : {TerminalGraphics::halfBlocks, TerminalGraphics::paletteHalfBlocks}) {
    for (const int signal : {SIGQUIT, SIGSEGV, SIGABRT}) {
      SCOPED_TRACE(std::string(sigabbrev_np(signal)) + (graphics == TerminalGraphics::paletteHalfBlocks ? " palette" : " blocks"));
      Pty pty;
      pty.resize(200, 60);  // a frame is more than the terminal's queue holds
      const termios found = modesOf(pty.slave());
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        HeadlessDemo demo(5);
        auto display = displayToDieWith(pty, graphics, 0ms);
        std::string why;
        if (!display->openMode(why)) ::_exit(100);
        for (;;) {
          demo.next();
          display->present(demo.screen());
          std::this_thread::sleep_for(1ms);
        }
      }
      const auto scheme = testing::ColourScheme::user();
      std::string stream;
      {
        // Answered up to the first frame, then not read at all.
        testing::SchemeAnswerer answering(pty.master(), scheme);
        EXPECT_TRUE(answering.waitFor("\x1b[?2026h", 5s));
        answering.stop();
        stream = answering.written();
      }
      std::this_thread::sleep_for(200ms);  // the queue fills
      ::kill(child, signal);
      const auto sent = std::chrono::steady_clock::now();
      int status = 0;
      while (::waitpid(child, &status, WNOHANG) != child && std::chrono::steady_clock::now() - sent < 5s) {
        std::this_thread::sleep_for(1ms);
      }
      const auto ended = std::chrono::steady_clock::now() - sent;
      if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
      }
      EXPECT_LT(ended, 1s);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
      stream += pty.drain();
      EXPECT_TRUE(givenBack(stream, 200, 60, scheme));
      EXPECT_TRUE(sameModes(modesOf(pty.slave()), found));
      // After what is left of the frame that was being read: the string and
      // sequence ends, then the restoring bytes whole.
      EXPECT_NE(stream.rfind("\x1b\\" + std::string(terminalRestoreBytes)), std::string::npos);
    }
  }
}

// Every signal whose default action ends the process, as the kernel shows
// it: the crashes, and the others (SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE,
// SIGXFSZ ...); of the real-time ones, the first and the last.
std::vector<int> terminatingSignals() {
  std::vector<int> s;
  for (const int signal : testing::signalsThatEndAProcess()) {
    if (signal <= SIGRTMIN || signal >= SIGRTMAX) s.push_back(signal);
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashTest,
                         ::testing::Combine(::testing::ValuesIn(terminatingSignals()),
                                            ::testing::Values(TerminalGraphics::halfBlocks, TerminalGraphics::paletteHalfBlocks)),
                         [](const ::testing::TestParamInfo<std::tuple<int, TerminalGraphics>>& info) {
                           const int signal = std::get<0>(info.param);
                           const char* name = sigabbrev_np(signal);
                           return (name != nullptr ? std::string(name) : "RT" + std::to_string(signal)) +
                                  (std::get<1>(info.param) == TerminalGraphics::paletteHalfBlocks ? "_Palette" : "_HalfBlocks");
                         });

}  // namespace
}  // namespace firedemo
