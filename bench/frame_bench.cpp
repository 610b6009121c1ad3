// The demo's own work per frame, through the real services: the whole frame
// (fire, message bar, key poll) and each phase alone, on a screen already warmed
// by 200 frames so the flames and the bar are in their steady state.

#include <benchmark/benchmark.h>

#include "demo/fire.hpp"
#include "demo/message_bar.hpp"
#include "tests/support/headless_demo.hpp"

namespace {

using namespace firedemo;

using testing::HeadlessDemo;

constexpr int warmUpFrames = 200;

void reportFrameRate(benchmark::State& state) {
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Frame(benchmark::State& state) {
  HeadlessDemo demo(warmUpFrames);
  for (auto _ : state) {
    demo.next();
    benchmark::DoNotOptimize(demo.screen().pixels().data());
    benchmark::ClobberMemory();
  }
  reportFrameRate(state);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

void BM_FirePhase(benchmark::State& state) {
  HeadlessDemo demo(warmUpFrames);
  for (auto _ : state) {
    fireFrame(demo.screen(), demo.random());
    benchmark::DoNotOptimize(demo.screen().pixels().data());
    benchmark::ClobberMemory();
  }
  reportFrameRate(state);
}
BENCHMARK(BM_FirePhase)->Unit(benchmark::kMicrosecond);

void BM_MessageBarPhase(benchmark::State& state) {
  HeadlessDemo demo(warmUpFrames);
  MessageBar bar = demo.demo().messageBar();
  for (auto _ : state) {
    messageBarFrame(demo.screen(), bar);
    benchmark::DoNotOptimize(demo.screen().pixels().data());
    benchmark::ClobberMemory();
  }
  reportFrameRate(state);
}
BENCHMARK(BM_MessageBarPhase)->Unit(benchmark::kMicrosecond);

}  // namespace
