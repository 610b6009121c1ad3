// The demo: the fire's cell rule and its order of random draws, the message
// table and schedule, the first frame's picture, and the frame loop's end.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "demo/fire_demo.hpp"
#include "demo/fire.hpp"
#include "demo/message_bar.hpp"
#include "services/text/text.hpp"
#include "tests/support/screen_fixture.hpp"
#include "tests/support/headless_demo.hpp"

namespace firedemo {
namespace {

// The state to set so that the next nextRandom() returns target / 2^24.
std::uint32_t stateBefore(std::uint32_t target) {
  std::uint32_t inverse = 1;  // multiplier^-1 mod 2^24 by Newton's iteration
  for (int i = 0; i < 5; ++i) inverse *= 2 - Random::multiplier * inverse;
  return ((target - Random::increment) * inverse) & Random::mask;
}

constexpr std::uint32_t drawsZero = 0;            // r = 0
constexpr std::uint32_t drawsOne = 1u << 23;      // u = 0.5, r = 1
constexpr std::uint32_t drawsTwo = 15u << 20;     // u = 0.9375, r = 2

using FireRule = GraphicsScreen;

TEST_F(FireRule, SampleBelowPlusRThenClamped) {
  struct Case {
    int sampled;
    std::uint32_t draw;
    int result;
  };
  const Case cases[] = {
      {45, drawsOne, 0},  {45, drawsTwo, 45}, {45, drawsZero, 45}, {44, drawsOne, 45},
      {40, drawsOne, 41}, {39, drawsOne, 40}, {39, drawsTwo, 0},   {0, drawsOne, 0},
      {46, drawsZero, 0}, {38, drawsOne, 0},
  };
  for (const Case& c : cases) {
    Random random;
    screen.plot(100, 196, static_cast<std::int16_t>(c.sampled));
    random.setRandomState(stateBefore(c.draw));
    updateFireCell(screen, random, 100, 195, Sampling::column);  // rows from 190 down copy the row below
    EXPECT_EQ(screen.readPixel(std::int16_t{100}, std::int16_t{195}), c.result)
        << "sampled " << c.sampled << ", draw " << c.draw;
    EXPECT_EQ(random.randomState(), c.draw) << "one draw at row 195";
  }
}

TEST_F(FireRule, OffScreenSampleAtColumn320GivesBlackAndDrawsNothing) {
  Random random;
  random.setRandomState(stateBefore(drawsOne));
  const auto before = screen.pixels();
  updateFireCell(screen, random, 320, 198, Sampling::column);
  EXPECT_EQ(screen.pixels(), before);
  EXPECT_EQ(screen.lastPoint(), (Point{320, 198}));
}

TEST_F(FireRule, EachFrameDrawsTheRandomNumbersOfItsCells) {
  Random random;
  random.setRandomState(0x123456);
  Random reference = random;
  fireFrame(screen, random);
  // jittered cells draw 4; column cells 2 above row 190, 1 from row 190 down
  const int draws = 16 * 73 * 4 + 19 * 56 * 4 + 40 * 320 * 2 + 9 * 320 * 1;
  for (int i = 0; i < draws; ++i) reference.nextRandom();
  EXPECT_EQ(random.randomState(), reference.randomState());
}

// The fire phase written plainly: the captions, then the cell rule for each
// cell of each region, bottom row first, left to right, one call a cell.
void fireFrameCellByCell(Screen& screen, Random& random) {
  setCursor(screen, 10, 5);
  setTextColour(screen, fuelColour);
  printLine(screen, "vantrel");
  setCursor(screen, 14, 12);
  printLine(screen, "fire demo");
  for (const FireRegion& r : fireRegions)
    for (std::int16_t y = r.bottom; y >= r.top; --y)
      for (std::int16_t x = r.left; x <= r.right; ++x) updateFireCell(screen, random, x, y, r.sampling);
}

TEST(Fire, RegionLoopsApplyTheCellRuleInOrder) {
  for (const float seed : {0.0f, 43200.0f, 86399.99f}) {
    // Two demos set up alike; their frames are then drawn by hand.
    testing::HeadlessDemo fastDemo(0, seed), plainDemo(0, seed);
    Screen &fast = fastDemo.screen(), &plain = plainDemo.screen();
    Random &fastRandom = fastDemo.random(), &plainRandom = plainDemo.random();
    MessageBar fastBar = fastDemo.demo().messageBar(), plainBar = plainDemo.demo().messageBar();
    for (int frame = 1; frame <= 250; ++frame) {
      fireFrame(fast, fastRandom);
      fireFrameCellByCell(plain, plainRandom);
      ASSERT_EQ(fast.pixels(), plain.pixels()) << "seed " << seed << ", frame " << frame;
      ASSERT_EQ(fastRandom.randomState(), plainRandom.randomState()) << frame;
      ASSERT_EQ(fast.lastPoint(), plain.lastPoint()) << frame;
      messageBarFrame(fast, fastBar);
      messageBarFrame(plain, plainBar);
    }
  }
}

TEST(Fire, FrameBeforeTheModeSwitchIsErrorFiveAtTheFirstRead) {
  headless::HeadlessDisplay display;
  Screen screen{display};
  Random random;
  try {
    fireFrame(screen, random);
    FAIL() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.where, FailingOperation::readPixel);
  }
}

TEST(MessageTable, LinesHaveTheirExactLengthsAndSpaces) {
  struct Shape {
    std::size_t length, leading, trailing;
  };
  const Shape shapes[messageCount] = {
      {41, 5, 9},  {44, 4, 12}, {45, 3, 10}, {44, 3, 7},  {45, 6, 12}, {43, 8, 12},
      {44, 9, 17}, {44, 2, 8},  {44, 4, 9},  {44, 5, 9},  {41, 2, 4},  {41, 1, 1},
      {43, 3, 5},  {43, 1, 4},  {40, 10, 9}, {40, 10, 8}, {39, 4, 2},  {39, 3, 1},
  };
  const MessageTable table = makeMessageTable();
  for (int i = 0; i < messageCount; ++i) {
    const std::string& line = table[i];
    EXPECT_EQ(line.size(), shapes[i].length) << "line " << i + 1;
    EXPECT_EQ(line.find_first_not_of(' '), shapes[i].leading) << "line " << i + 1;
    EXPECT_EQ(line.size() - 1 - line.find_last_not_of(' '), shapes[i].trailing) << "line " << i + 1;
  }
  EXPECT_EQ(std::string(contactAddress).size(), 18u);
  EXPECT_NE(table[6].find(contactAddress), std::string::npos);
  EXPECT_NE(table[16].find(contactAddress), std::string::npos);
}

TEST(MessageBar, ScheduleRepeatsEvery199Frames) {
  headless::HeadlessDisplay display;
  Screen screen(display);
  screen.setScreenMode(13);
  setTextColour(screen, 40);
  MessageBar bar = setUpMessageBar();
  EXPECT_TRUE(bar.currentMessage.empty());
  std::vector<int> shown;
  for (int frame = 1; frame <= 2 * 199 + 1; ++frame) {
    messageBarFrame(screen, bar);
    const auto it = std::find(bar.table.begin(), bar.table.end(), bar.currentMessage);
    shown.push_back(static_cast<int>(it - bar.table.begin()) + 1);
    ASSERT_GE(bar.frameCounter, 1);
    ASSERT_LE(bar.frameCounter, 199);
  }
  // line 1 for 8 frames, lines 2-17 for 10 each, line 18 for 31
  std::vector<int> cycle(8, 1);
  for (int line = 2; line <= 17; ++line) cycle.insert(cycle.end(), 10, line);
  cycle.insert(cycle.end(), 31, 18);
  ASSERT_EQ(cycle.size(), 199u);
  for (int frame = 0; frame < static_cast<int>(shown.size()); ++frame) {
    EXPECT_EQ(shown[frame], cycle[frame % 199]) << "frame " << frame + 1;
  }
}

// The demo run until it ends or `frames` frames have run; true when it ended.
struct DemoRun {
  explicit DemoRun(int frames, float seconds = testing::noon) : limit(frames), demo(0, seconds) {}
  bool run() {
    demo.runUpTo(limit);
    return demo.demo().end() != DemoEnd::running;
  }
  long frames() { return demo.demo().framesRun(); }
  int limit;
  testing::HeadlessDemo demo;
  const Screen& screen = demo.screen();
};

TEST(FirstFrame, FuelLineCaptionsAndBar) {
  DemoRun demo(1);
  EXPECT_FALSE(demo.run());
  const Screen& s = demo.screen;
  auto at = [&](int x, int y) { return static_cast<int>(s.pixels()[Screen::index(x, y)]); };
  EXPECT_EQ(at(0, 199), 0);
  for (int x = 1; x < 320; ++x) ASSERT_EQ(at(x, 199), 40) << x;
  // The captions' lower glyph rows, below the reach of their flames, are the font's letters in 40.
  const std::pair<const char*, TextCursor> captions[] = {{"vantrel", {10, 5}}, {"fire demo", {14, 12}}};
  for (const auto& [text, cell] : captions) {
    for (int i = 0; text[i] != 0; ++i) {
      const Glyph& g = glyphFor(static_cast<std::uint8_t>(text[i]));
      for (int r = 2; r < 8; ++r) {
        for (int b = 0; b < 8; ++b) {
          const int x = 8 * (cell.column - 1 + i) + b, y = 8 * (cell.row - 1) + r;
          ASSERT_EQ(at(x, y), (g[r] & (0x80 >> b)) ? 40 : 0) << text << " at " << x << ", " << y;
        }
      }
    }
  }
  // The bar: letters 2y from x = 10 to 310, background y + 3 from x = 1, column 0 untouched.
  int letters = 0;
  for (int y = 14; y <= 30; ++y) {
    EXPECT_EQ(at(0, y), 0);
    for (int x = 1; x < 320; ++x) {
      const int v = at(x, y);
      const bool letterRow = y >= 16 && y <= 23;
      if (letterRow && x >= 10 && x <= 310 && v == 2 * y) {
        ++letters;
      } else if (letterRow && (x < 10 || x > 310) && v == 40) {
        continue;
      } else {
        ASSERT_EQ(v, y + 3) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(letters, 200);  // "This is a simple demo coded"
  // Outside the bar, the captions and the fire regions nothing is drawn.
  for (int y = 32; y < 55; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(at(x, y), 0) << x << ", " << y;
}

TEST(Fire, RegionsHoldOnlyFlameColoursAndColumnZeroStaysBlack) {
  DemoRun demo(300);
  EXPECT_FALSE(demo.run());
  const auto& px = demo.screen.pixels();
  int burning = 0;
  for (const FireRegion& r : fireRegions) {
    for (int y = r.top; y <= r.bottom; ++y) {
      for (int x = r.left; x <= std::min<int>(r.right, 319); ++x) {
        const int v = px[Screen::index(x, y)];
        ASSERT_TRUE(v == 0 || (v >= 40 && v <= 45)) << v << " at " << x << ", " << y;
        burning += v != 0;
      }
    }
  }
  EXPECT_GT(burning, 2000);
  for (int y = 32; y < 200; ++y) ASSERT_EQ(px[Screen::index(0, y)], 0) << y;
  // Flames reach above the caption: some row of the caption-1 region above the letters burns.
  EXPECT_TRUE(std::any_of(px.begin() + Screen::index(30, 60), px.begin() + Screen::index(86, 60),
                          [](auto v) { return v != 0; }));
}

TEST(DemoLoop, SpaceEndsItAfterTheKeysTypedAhead) {
  struct Case {
    std::vector<Keystroke> keys;
    int frames;  // frames run before the loop ends
  };
  const Case cases[] = {
      {{{' ', 57}}, 1},
      {{{'x', 45}, {' ', 57}}, 2},
      {{{0, 59}, {0xE0, 72}, {0, 0}, {' ', 57}}, 3},  // extended keys and Ctrl-Break never end it
      {{{3, 46}, {27, 1}, {' ', 57}}, 3},
  };
  for (const Case& c : cases) {
    DemoRun demo(100);
    demo.demo.type(c.keys);
    EXPECT_TRUE(demo.run());
    EXPECT_EQ(demo.demo.demo().end(), DemoEnd::spaceBar);
    EXPECT_EQ(demo.frames(), c.frames);
  }
}

TEST(DemoLoop, SeedComesFromTheClock) {
  DemoRun a(2, 43200.0f), b(2, 43200.0f), c(2, 43201.0f);
  a.run();
  b.run();
  c.run();
  EXPECT_EQ(a.screen.pixels(), b.screen.pixels());
  EXPECT_NE(a.screen.pixels(), c.screen.pixels());
}

// Set-up and frames out of order are the program's fault: it stops and
// says which call came when it should not have.
TEST(FireDemoDeathTest, StartTwiceOrAFrameBeforeStartStopsTheProgram) {
  testing::HeadlessDemo started;
  EXPECT_DEATH(started.demo().start(), "FireDemo::start called twice");

  headless::HeadlessDisplay display;
  Screen screen(display);
  Random random;
  FixedClock clock(testing::noon);
  Keyboard keyboard;
  HeadlessFrameHost host;
  FireDemo unstarted({screen, random, clock, keyboard}, host);
  EXPECT_DEATH(unstarted.frame(), "FireDemo::frame called before start");
  EXPECT_EQ(display.opened(), false);
}

}  // namespace
}  // namespace firedemo
