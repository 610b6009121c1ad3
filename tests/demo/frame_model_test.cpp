// The demo's frames against a second, plain model of the demo written in the
// test (tests/demo/frame_model.hpp): for several seeds, every pixel of every
// frame over two message cycles, the palette, and the message table itself.
// The long run (FrameModelLongRun) is in the slow tier.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "demo/message_bar.hpp"
#include "tests/demo/frame_model.hpp"
#include "tests/support/headless_demo.hpp"

#ifndef FIREDEMO_LONG_RUN_FRAMES
#define FIREDEMO_LONG_RUN_FRAMES 100001
#endif

namespace firedemo {
namespace {

const testing::ConsoleFont& consoleFont() {
  static const testing::ConsoleFont font = testing::readConsoleFont();
  return font;
}

// Where two pictures first differ, or empty when they do not.
std::string firstDifference(const Screen::Pixels& have, const std::array<std::uint8_t, 64000>& want) {
  if (std::equal(have.begin(), have.end(), want.begin())) return {};
  for (int i = 0; i < Screen::pixelCount; ++i) {
    if (have[i] != want[i]) {
      std::ostringstream s;
      s << "at (" << i % Screen::width << ", " << i / Screen::width << "): " << int(have[i]) << ", the model "
        << int(want[i]);
      return s.str();
    }
  }
  return {};
}

// The demo and the model from one seed, `frames` frames, compared after each.
// Returns the message lines the model showed.
std::set<int> compareFrames(float seconds, long frames) {
  std::set<int> lines;
  testing::HeadlessDemo demo(0, seconds);
  model::Demo plain(seconds, consoleFont());
  for (long frame = 1; frame <= frames; ++frame) {
    EXPECT_TRUE(demo.next());
    plain.frame();
    lines.insert(plain.line());
    const std::string diff = firstDifference(demo.screen().pixels(), plain.pixels());
    if (!diff.empty()) {
      ADD_FAILURE() << "seed " << seconds << ", frame " << frame << ": " << diff;
      break;
    }
  }
  return lines;
}

TEST(FrameModel, MessageTableIsTheEighteenLines) {
  const MessageTable table = makeMessageTable();
  for (int i = 0; i < messageCount; ++i) EXPECT_EQ(table[i], model::messageLines[i]) << "line " << i + 1;
}

TEST(FrameModel, PaletteIsTheDefaultPalette) {
  testing::HeadlessDemo demo(1);
  const Palette want = model::defaultPalette();
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry have = demo.screen().palette()[i];
    EXPECT_EQ(have, want[i]) << "entry " << i << ": " << int(have.red) << ", " << int(have.green) << ", "
                             << int(have.blue);
  }
}

// Two cycles of the message bar: every line, the counter's turn at frame 199
// and frame 200, the fire built up; at midnight, noon, the day's last
// hundredth and a time of day with a fraction.
TEST(FrameModel, FramesMatchOverTwoMessageCycles) {
  for (const float seconds : {0.0f, testing::noon, 86399.9921875f, 3723.45f}) {
    const std::set<int> lines = compareFrames(seconds, 2 * 199 + 2);
    EXPECT_EQ(lines.size(), 18u) << "seed " << seconds;
  }
}

TEST(FrameModelLongRun, FramesMatchToTheLastFrame) {
  compareFrames(testing::noon, FIREDEMO_LONG_RUN_FRAMES);
}

}  // namespace
}  // namespace firedemo
