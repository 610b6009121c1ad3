// The demo's own work per frame, through the real services: the whole frame
// (fire then message bar) and each phase alone, on a screen already warmed
// by 200 frames so the flames and the bar are in their steady state.

#include <benchmark/benchmark.h>

#include "demo/fire.hpp"
#include "demo/message_bar.hpp"
#include "platform/headless/headless_display.hpp"
#include "services/input/random.hpp"
#include "services/screen/screen.hpp"

namespace {

using namespace firedemo;

constexpr int warmUpFrames = 200;

// The demo's set-up and its first frames, without the key poll.
struct WarmDemo {
  HeadlessDisplay display;
  Screen screen{display};
  Random random;
  MessageBar bar = setUpMessageBar();

  WarmDemo() {
    screen.setScreenMode(13);
    for (std::int16_t x = 1; x <= 320; ++x) screen.plot(x, 199, fuelColour);
    random.seedRandom(43200.0);  // noon: a fixed seed, so every run measures the same frames
    for (int i = 0; i < warmUpFrames; ++i) frame();
  }

  void frame() {
    fireFrame(screen, random);
    messageBarFrame(screen, bar);
  }
};

void reportFrameRate(benchmark::State& state) {
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Frame(benchmark::State& state) {
  WarmDemo demo;
  for (auto _ : state) {
    demo.frame();
    benchmark::DoNotOptimize(demo.screen.pixels().data());
    benchmark::ClobberMemory();
  }
  reportFrameRate(state);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

void BM_FirePhase(benchmark::State& state) {
  WarmDemo demo;
  for (auto _ : state) {
    fireFrame(demo.screen, demo.random);
    benchmark::DoNotOptimize(demo.screen.pixels().data());
    benchmark::ClobberMemory();
  }
  reportFrameRate(state);
}
BENCHMARK(BM_FirePhase)->Unit(benchmark::kMicrosecond);

void BM_MessageBarPhase(benchmark::State& state) {
  WarmDemo demo;
  for (auto _ : state) {
    messageBarFrame(demo.screen, demo.bar);
    benchmark::DoNotOptimize(demo.screen.pixels().data());
    benchmark::ClobberMemory();
  }
  reportFrameRate(state);
}
BENCHMARK(BM_MessageBarPhase)->Unit(benchmark::kMicrosecond);

}  // namespace
