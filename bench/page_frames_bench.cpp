// The native side of the web page's frame measurement (tools/measure-web):
// set-up and the first 1000 frames seeded at noon, the same run the page's
// module is timed on in the browser.

#include <benchmark/benchmark.h>

#include "tests/support/headless_demo.hpp"

namespace {

void BM_FirstThousandFramesFromNoon(benchmark::State& state) {
  for (auto _ : state) {
    firedemo::testing::HeadlessDemo demo;
    demo.runUpTo(1000);
    benchmark::DoNotOptimize(demo.screen().pixels().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FirstThousandFramesFromNoon)->Unit(benchmark::kMillisecond);

}  // namespace
