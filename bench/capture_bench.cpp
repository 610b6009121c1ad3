// firedemo-capture's animated GIF of one whole message cycle (199 frames):
// the demo's frames with the GIF encoded as they come, as `--gif` does, and
// the encoding alone on the same frames recorded beforehand. Both write to
// memory, so the figures leave out the disk.

#include <benchmark/benchmark.h>

#include <vector>

#include "app/capture/byte_sink.hpp"
#include "app/capture/capture.hpp"
#include "app/capture/gif_writer.hpp"
#include "services/input/clock.hpp"
#include "services/screen/palette.hpp"

namespace {

using namespace firedemo;
using namespace firedemo::capture;

constexpr long cycleFrames = 199;
constexpr int delayCentiseconds = 10;
constexpr float noon = 43200.0f;  // a fixed seed, so every run measures the same frames

void reportGif(benchmark::State& state, std::size_t gifBytes) {
  state.counters["gif_bytes"] = static_cast<double>(gifBytes);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * cycleFrames), benchmark::Counter::kIsRate);
}

void BM_CaptureGif199Frames(benchmark::State& state) {
  std::size_t gifBytes = 0;
  for (auto _ : state) {
    VectorSink sink;
    GifRecorder gif(sink, defaultPalette(), delayCentiseconds);
    FixedClock clock(noon);
    runFrames(clock, cycleFrames, [&](long, const Screen& screen) { gif.addFrame(screen.pixels()); });
    gif.finish();
    gifBytes = sink.bytes.size();
    benchmark::DoNotOptimize(sink.bytes.data());
  }
  reportGif(state, gifBytes);
}
BENCHMARK(BM_CaptureGif199Frames)->Unit(benchmark::kMillisecond);

void BM_GifEncode199Frames(benchmark::State& state) {
  std::vector<Screen::Pixels> frames;
  frames.reserve(cycleFrames);
  FixedClock clock(noon);
  runFrames(clock, cycleFrames, [&](long, const Screen& screen) { frames.push_back(screen.pixels()); });

  std::size_t gifBytes = 0;
  for (auto _ : state) {
    VectorSink sink;
    sink.bytes.reserve(1 << 20);
    GifRecorder gif(sink, defaultPalette(), delayCentiseconds);
    for (const auto& f : frames) gif.addFrame(f);
    gif.finish();
    gifBytes = sink.bytes.size();
    benchmark::DoNotOptimize(sink.bytes.data());
  }
  reportGif(state, gifBytes);
}
BENCHMARK(BM_GifEncode199Frames)->Unit(benchmark::kMillisecond);

}  // namespace
