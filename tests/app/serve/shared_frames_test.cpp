// Frames shared among viewers: whatever frames a viewer got, what its
// terminal shows after the last one is the current frame, as a fresh
// encoder draws it whole; a viewer that falls behind skips frames, gets a
// whole one next and never holds more than two.

#include "app/serve/shared_frames.hpp"

#include <gtest/gtest.h>

#include "tests/platform/terminal/cell_grid.hpp"
#include "tests/support/headless_demo.hpp"

namespace firedemo::serve {
namespace {

using firedemo::testing::CellGrid;
using firedemo::testing::HeadlessDemo;

// Everything the queue holds, as if the socket took it all.
std::string drain(FrameQueue& q) {
  std::string out;
  while (!q.empty()) {
    const std::string_view next = q.next();
    out += next;
    q.sent(next.size());
  }
  return out;
}

::testing::AssertionResult showsCurrentFrame(const CellGrid& grid, PictureKind kind, const Screen& screen) {
  terminal::HalfBlockEncoder fresh(kind.columns, kind.rows, kind.trueColour);
  CellGrid expected(kind.columns, kind.rows);
  expected.apply(fresh.encode(screen.pixels(), screen.palette()));
  for (int row = 0; row < kind.rows; ++row)
    for (int column = 0; column < kind.columns; ++column)
      if (grid.upper(row, column) != expected.upper(row, column) ||
          grid.lower(row, column) != expected.lower(row, column))
        return ::testing::AssertionFailure() << "row " << row << " column " << column << " differs";
  return ::testing::AssertionSuccess();
}

TEST(SharedFrames, ViewersThatJoinLateOrFallBehindStillShowTheCurrentFrame) {
  for (const bool trueColour : {false, true}) {
    const PictureKind kind{50, 20, trueColour};
    HeadlessDemo demo(5);
    SharedFrames frames;
    PictureGroup& group = frames.join(kind);
    FrameQueue fast, slow;
    CellGrid fastGrid(kind.columns, kind.rows), slowGrid(kind.columns, kind.rows);
    FrameQueue late;
    CellGrid lateGrid(kind.columns, kind.rows);
    for (int i = 0; i < 30; ++i) {
      demo.next();
      frames.newFrame(demo.screen().pixels(), demo.screen().palette());
      fast.offer(group);
      slow.offer(group);
      ASSERT_LE(slow.queuedFrames(), FrameQueue::maxQueuedFrames);
      fastGrid.apply(drain(fast));
      ASSERT_TRUE(showsCurrentFrame(fastGrid, kind, demo.screen())) << "frame " << i;
      if (i % 4 == 3) {  // takes its bytes only every fourth frame
        slowGrid.apply(drain(slow));
        ASSERT_TRUE(showsCurrentFrame(slowGrid, kind, demo.screen())) << "frame " << i;
      }
      if (i == 10) frames.join(kind);  // the late viewer arrives
      if (i >= 10) {
        late.offer(group);
        lateGrid.apply(drain(late));
        ASSERT_TRUE(showsCurrentFrame(lateGrid, kind, demo.screen())) << "frame " << i;
      }
    }
    EXPECT_EQ(fast.framesSkipped(), 0);
    EXPECT_GT(slow.framesSkipped(), 0);
    EXPECT_EQ(fastGrid.unexpected() + slowGrid.unexpected() + lateGrid.unexpected(), "");
  }
}

TEST(SharedFrames, AfterASkipTheNextFrameIsWholeAndTheQueueNeverGrows) {
  const PictureKind kind{40, 12, false};
  HeadlessDemo demo(5);
  SharedFrames frames;
  PictureGroup& group = frames.join(kind);
  const auto step = [&] {
    demo.next();
    frames.newFrame(demo.screen().pixels(), demo.screen().palette());
  };
  FrameQueue stuck;  // takes nothing for a long time
  stuck.push(std::make_shared<const Chunk>("\x1b[?1049h", Chunk::Kind::terminal));
  for (int i = 0; i < 50; ++i) {
    step();
    stuck.offer(group);
    ASSERT_LE(stuck.queuedFrames(), FrameQueue::maxQueuedFrames);
  }
  EXPECT_GT(stuck.framesSkipped(), 40);
  // It takes everything at last: the next frame makes it current.
  CellGrid grid(kind.columns, kind.rows);
  grid.apply(drain(stuck));
  step();
  stuck.offer(group);
  grid.apply(drain(stuck));
  EXPECT_TRUE(showsCurrentFrame(grid, kind, demo.screen()));

  // Two frames queued, the third skipped: the one after is whole, every cell written.
  FrameQueue slow;
  for (int i = 0; i < 3; ++i) {
    step();
    slow.offer(group);
  }
  EXPECT_EQ(slow.framesSkipped(), 1);
  CellGrid slowGrid(kind.columns, kind.rows);
  slowGrid.apply(drain(slow));
  const long before = slowGrid.glyphsWritten();
  step();
  ASSERT_TRUE(slow.offer(group));
  slowGrid.apply(drain(slow));
  EXPECT_EQ(slowGrid.glyphsWritten() - before, long{kind.columns} * kind.rows);
  EXPECT_TRUE(showsCurrentFrame(slowGrid, kind, demo.screen()));
}

TEST(SharedFrames, ViewersOfOneKindShareEachEncodingAndKindsApartDoNot) {
  HeadlessDemo demo(5);
  SharedFrames frames;
  PictureGroup& a = frames.join({80, 24, false});
  PictureGroup& b = frames.join({80, 24, false});
  PictureGroup& c = frames.join({80, 24, true});
  EXPECT_EQ(&a, &b);
  EXPECT_NE(&a, &c);
  EXPECT_EQ(frames.groups(), 2u);
  FrameQueue one, two;
  frames.newFrame(demo.screen().pixels(), demo.screen().palette());
  one.offer(a);
  two.offer(b);
  EXPECT_EQ(one.next().data(), two.next().data());  // the same bytes, not a copy
  frames.leave(c);
  EXPECT_EQ(frames.groups(), 1u);
  frames.leave(a);
  frames.leave(b);
  EXPECT_EQ(frames.groups(), 0u);
}

TEST(SharedFrames, LeavingDropsTheFramesButNotTheTerminalsOwnBytes) {
  HeadlessDemo demo(5);
  SharedFrames frames;
  PictureGroup& group = frames.join({30, 10, false});
  FrameQueue q(true);
  frames.newFrame(demo.screen().pixels(), demo.screen().palette());
  q.offer(group);
  q.sent(10);  // a frame half sent
  q.push(std::make_shared<const Chunk>(std::string("bye\xff", 4), Chunk::Kind::terminal));
  q.push(std::make_shared<const Chunk>(std::string("\xff\xfb\x01", 3), Chunk::Kind::protocol));
  q.dropFrames();
  EXPECT_EQ(q.queuedFrames(), 0u);
  // Over telnet 255 is doubled in what the terminal shows, not in telnet's commands.
  EXPECT_EQ(drain(q), std::string("bye\xff\xff\xff\xfb\x01", 8));
}

}  // namespace
}  // namespace firedemo::serve
