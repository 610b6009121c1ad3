// The terminal display's work per frame: scaling the screen to the
// terminal's picture, choosing the colours and encoding the changed cells,
// over a recorded run of real demo frames, for three terminal sizes in
// 24-bit and in 256 colours. Counters: the bytes a frame writes, on average
// and at most over the recorded run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/recorded_frames.hpp"
#include "platform/terminal/frame_encoder.hpp"

using namespace firedemo::terminal;

namespace {

using namespace firedemo;

using bench::recordedFrames;

struct TerminalSize {
  int columns, rows;
  bool trueColour;
};

void encodeFrames(benchmark::State& state, TerminalSize size) {
  const auto& frames = recordedFrames();
  const Palette& palette = defaultPalette();

  // The byte counts of the run, once through after the first, whole frame.
  FrameEncoder sizing(size.columns, size.rows, size.trueColour);
  sizing.encode(frames.back(), palette);
  double total = 0;
  std::size_t largest = 0;
  for (const auto& f : frames) {
    const std::size_t n = sizing.encode(f, palette).size();
    total += static_cast<double>(n);
    largest = std::max(largest, n);
  }

  FrameEncoder encoder(size.columns, size.rows, size.trueColour);
  encoder.encode(frames.back(), palette);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& bytes = encoder.encode(frames[next], palette);
    benchmark::DoNotOptimize(bytes.data());
    next = next + 1 == frames.size() ? 0 : next + 1;
  }
  state.counters["bytes/frame"] = total / static_cast<double>(frames.size());
  state.counters["largest bytes/frame"] = static_cast<double>(largest);
  state.counters["whole frame bytes"] = static_cast<double>(FrameEncoder(size.columns, size.rows, size.trueColour)
                                                                .encode(frames.front(), palette)
                                                                .size());
}

const bool registered = [] {
  for (const TerminalSize size : {TerminalSize{80, 24, true}, TerminalSize{160, 50, true}, TerminalSize{320, 100, true},
                                  TerminalSize{80, 24, false}, TerminalSize{160, 50, false},
                                  TerminalSize{320, 100, false}}) {
    const std::string name = "TerminalFrame/" + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                             (size.trueColour ? "/24-bit" : "/256-colour");
    benchmark::RegisterBenchmark(name.c_str(), encodeFrames, size)->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
