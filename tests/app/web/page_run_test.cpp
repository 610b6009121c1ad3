/*
 * Turns the page's parameters into settings, then drives runs and sessions with made-up times, so
 * no test has to wait for a clock. Each step is handed the current time and answers whether a
 * frame was presented, the run is waiting for its schedule, or it is over. The frames are compared
 * with those of a headless native demo advanced in parallel. A session holds either a refusal or
 * the settings for its runs, and has no run until it is started.
 */
#include "app/web/page_run.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "services/input/clock.hpp"
#include "tests/support/headless_demo.hpp"

namespace firedemo::web {
namespace {

using namespace std::chrono_literals;
using Step = PageRun::Step;

TEST(PageSettings, ParametersOfTheAddress) {
  // A null pointer stands for a parameter that is absent. If the parser refused, std::get would
  // throw and so fail the test.
  const auto defaults = std::get<PageSettings>(parsePageSettings(nullptr, nullptr, nullptr));
  EXPECT_EQ(defaults.framesPerSecond, 10.0);
  EXPECT_FALSE(defaults.seconds);
  EXPECT_EQ(defaults.frames, 0);

  const auto given = std::get<PageSettings>(parsePageSettings("0", "12:34:56.78", "100000000"));
  EXPECT_EQ(given.framesPerSecond, 0.0);
  EXPECT_EQ(given.seconds, secondsFromTimeOfDay(12, 34, 56, 78));
  EXPECT_EQ(given.frames, 100'000'000);
  EXPECT_EQ(std::get<PageSettings>(parsePageSettings("2.5", "45296.37", "1")).seconds, 45296.37f);

  // An empty "fps=" is refused, whereas an absent one takes the default. Likewise frames=0 can't
  // be asked for, though 0 is what an absent count gives.
  const struct {
    const char *fps, *seconds, *frames, *named;
  } refused[] = {
      {"abc", nullptr, nullptr, "fps=abc"},      {"10001", nullptr, nullptr, "fps=10001"},
      {"", nullptr, nullptr, "fps="},            {nullptr, "24:00:00", nullptr, "seconds=24:00:00"},
      {nullptr, "86400", nullptr, "seconds="},   {nullptr, nullptr, "0", "frames=0"},
      {nullptr, nullptr, "1e3", "frames=1e3"},   {nullptr, nullptr, "100000001", "frames=100000001"},
      {nullptr, nullptr, "-5", "frames=-5"},
  };
  for (const auto& r : refused) {
    const auto parsed = parsePageSettings(r.fps, r.seconds, r.frames);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << r.named;
    // Searching backwards from position 0 can match only there, so the message must begin with the
    // parameter and its value.
    EXPECT_EQ(std::get<std::string>(parsed).rfind(r.named, 0), 0u) << std::get<std::string>(parsed);
  }
}

// The time of day is given so that the picture doesn't depend on when the test runs. Zero frames
// means no limit.
PageSettings fixed(double fps, long frames = 0) {
  return {.framesPerSecond = fps, .seconds = testing::noon, .frames = frames};
}

TEST(PageRun, PresentsTheFramesTheNativeDemoDraws) {
  PageRun run(fixed(0.0, 50));
  testing::HeadlessDemo native;
  // One time serves all the steps, because at zero frames a second none of them has to wait.
  const auto t = PageRun::Time{} + 1s;
  for (int i = 1; i < 50; ++i) {
    ASSERT_EQ(run.step(t), Step::presented);
    native.next();
  }
  // The fiftieth step draws its frame and reports the stop at once, so the native demo has to
  // advance once more before the pictures are compared.
  ASSERT_EQ(run.step(t), Step::stopped);
  native.next();
  EXPECT_EQ(run.framesRun(), 50);
  const auto& screen = native.screen();
  EXPECT_TRUE(std::equal(screen.pixels().begin(), screen.pixels().end(), run.display().pixels()));
  const auto wide = widenPalette(screen.palette());
  for (int i = 0; i < 256; ++i) {
    // Red is in the lowest byte, then green and blue, with the top byte full: pure red is
    // 0xFF0000FF.
    const std::uint32_t c = run.display().palette()[i];
    EXPECT_EQ(c, wide[i].red | wide[i].green << 8 | wide[i].blue << 16 | 0xFF000000u) << i;
  }
  // The last picture stays; no more frames.
  EXPECT_EQ(run.step(t + 1s), Step::stopped);
  EXPECT_EQ(run.framesRun(), 50);
}

TEST(PageRun, FramesStartOnTheNativeScheduleFromAnimationFrames) {
  PageRun run(fixed(10.0));
  const auto t0 = PageRun::Time{} + 10s;
  const struct {
    std::chrono::milliseconds at;
    Step step;
  } steps[] = {
      {0ms, Step::presented},   {16ms, Step::waiting},    {99ms, Step::waiting},
      {101ms, Step::presented}, {199ms, Step::waiting},   {201ms, Step::presented},  // no drift
      {900ms, Step::presented},  // late (a hidden tab): the next frame starts at once,
      {916ms, Step::presented},  // and the schedule restarts from there
      {950ms, Step::waiting},   {999ms, Step::waiting},   {1000ms, Step::presented},
  };
  long frames = 0;
  for (const auto& s : steps) {
    // Presenting at 101 ms leaves the next frame due at 200, not 201. The frame at 900 is overdue,
    // so the one after it may start at once, at 916; from 900 the schedule goes on to 1000.
    EXPECT_EQ(run.step(t0 + s.at), s.step) << s.at.count() << " ms";
    if (s.step == Step::presented) ++frames;
  }
  EXPECT_EQ(run.framesRun(), frames);
  // After the frame at 1000 ms the next is due at 1100, which leaves 70 ms at 1030. Once that time
  // has passed the answer is 0, not a negative number.
  EXPECT_EQ(run.millisecondsToNextFrame(t0 + 1030ms), 70.0);
  EXPECT_EQ(run.millisecondsToNextFrame(t0 + 1200ms), 0.0);
}

TEST(PageRun, TheSpaceBarEndsItOtherKeysWaitTheirTurn) {
  PageRun run(fixed(0.0));
  const auto t = PageRun::Time{} + 1s;
  const Keystroke a{'a', 30}, ctrlC{3, 46}, space{' ', 57};
  run.type(ctrlC);
  for (int i = 0; i < 20; ++i) run.type(a);  // 14 more fit the buffer
  run.type(space);                           // dropped: the buffer is full
  // Fifteen keys are waiting, the first of them Ctrl-C, and none ends the run. The sixteenth step
  // goes one beyond them and still presents, as the space bar typed too late was not kept.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(run.step(t), Step::presented) << i;
  run.type(space);
  EXPECT_EQ(run.step(t), Step::ended);
  // The step that ends the run counts as a frame, 16 + 1; further steps add none.
  EXPECT_EQ(run.framesRun(), 17);
  EXPECT_EQ(run.step(t + 1s), Step::ended);
  EXPECT_EQ(run.framesRun(), 17);
}

TEST(PageSession, RestartsWithANewRunAndKeepsARefusal) {
  PageSession session("0", "12:00:00", "3");
  ASSERT_EQ(session.problem(), "");
  EXPECT_EQ(session.run(), nullptr);
  session.start();
  const auto t = PageRun::Time{} + 1s;
  // The steps do all the work. The limit of three frames is what ends the loop, as the third step
  // reports the stop.
  while (session.run()->step(t) == Step::presented) {
  }
  EXPECT_EQ(session.run()->framesRun(), 3);
  session.start();
  EXPECT_EQ(session.run()->framesRun(), 0);

  PageSession refused("fast", nullptr, nullptr);
  EXPECT_NE(refused.problem(), "");
  // Starting a refused session is allowed and does nothing: there is still no run to step.
  refused.start();
  EXPECT_EQ(refused.run(), nullptr);

  // At 4:3 a height of 1080 gives a width of 1440, and half of the remaining 480 is the left
  // margin. The factors are 1440 / 320 = 4.5 and 1080 / 200 = 5.4, both rounded up.
  const auto& layout = session.layout(1920, 1080);
  EXPECT_EQ(layout.picture, (window::PictureRect{240, 0, 1440, 1080}));
  EXPECT_EQ(layout.prescaleX, 5);
  EXPECT_EQ(layout.prescaleY, 6);
}

}  // namespace
}  // namespace firedemo::web
