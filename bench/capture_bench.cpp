// firedemo-capture's animated GIF of one whole message cycle (199 frames):
// the demo's frames with the GIF encoded as they come, as `--gif` does, and
// the encoding alone on the same frames recorded beforehand; and the video
// of the same frames in each format at the default size (960 x 720, 10
// frames a second), as `--video` encodes it. All write to memory, so the
// figures leave out the disk.

#include <benchmark/benchmark.h>

#include <vector>

#include "app/capture/byte_sink.hpp"
#include "app/capture/capture.hpp"
#include "app/capture/capture_options.hpp"
#include "app/capture/gif_writer.hpp"
#include "app/capture/video_writer.hpp"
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

const std::vector<Screen::Pixels>& cycle() {
  static const std::vector<Screen::Pixels> frames = [] {
    std::vector<Screen::Pixels> out;
    out.reserve(cycleFrames);
    FixedClock clock(noon);
    runFrames(clock, cycleFrames, [&](long, const Screen& screen) { out.push_back(screen.pixels()); });
    return out;
  }();
  return frames;
}

void BM_GifEncode199Frames(benchmark::State& state) {
  const auto& frames = cycle();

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

// Seconds an encode, with the encoders' own threads: wall-clock time, three
// single-pass repetitions.
void BM_VideoEncode199Frames(benchmark::State& state, VideoFormat format) {
  const auto& frames = cycle();
  std::size_t videoBytes = 0;
  for (auto _ : state) {
    MemoryFile file;
    file.bytes.reserve(8 << 20);
    VideoRecorder video(file, format, defaultVideoSize, FrameRate{10, 1}, defaultPalette());
    for (const auto& f : frames) video.addFrame(f);
    video.finish();
    videoBytes = file.bytes.size();
    benchmark::DoNotOptimize(file.bytes.data());
  }
  state.counters["video_bytes"] = static_cast<double>(videoBytes);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * cycleFrames), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_VideoEncode199Frames, mp4, VideoFormat::mp4)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_VideoEncode199Frames, webm, VideoFormat::webm)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_VideoEncode199Frames, mkv, VideoFormat::mkv)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace
