// The terminal display's work per frame over a recorded run of real demo
// frames, for three terminal sizes: half blocks (scaling the screen to the
// terminal's picture, choosing the colours and encoding the changed cells)
// in 24-bit colour, in 256 colours and in the palette mode, and the kitty
// and sixel images for cells of 10 x 20 pixels, at the scale each size
// gives. Counters: the bytes a frame
// writes, on average and at most over the recorded run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/recorded_frames.hpp"
#include "platform/terminal/frame_encoder.hpp"
#include "platform/terminal/kitty_encoder.hpp"
#include "platform/terminal/sixel_encoder.hpp"

using namespace firedemo::terminal;

namespace {

using namespace firedemo;

using bench::recordedFrames;

struct TerminalSize {
  int columns, rows;
  CellColours colours;
};

// Counts the bytes of one pass over the recorded frames with an encoder from
// `make` (after `prime`, which brings it to its steady state), then times
// another encoder from `make` frame after frame.
template <typename Make, typename Prime>
void timeEncoder(benchmark::State& state, const Make& make, const Prime& prime) {
  const auto& frames = recordedFrames();
  const Palette& palette = defaultPalette();
  auto sizing = make();
  prime(sizing);
  double total = 0;
  std::size_t largest = 0;
  for (const auto& f : frames) {
    const std::size_t n = sizing.encode(f, palette).size();
    total += static_cast<double>(n);
    largest = std::max(largest, n);
  }
  auto encoder = make();
  prime(encoder);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& bytes = encoder.encode(frames[next], palette);
    benchmark::DoNotOptimize(bytes.data());
    next = next + 1 == frames.size() ? 0 : next + 1;
  }
  state.counters["bytes/frame"] = total / static_cast<double>(frames.size());
  state.counters["largest bytes/frame"] = static_cast<double>(largest);
}

void encodeFrames(benchmark::State& state, TerminalSize size) {
  const auto& frames = recordedFrames();
  const Palette& palette = defaultPalette();
  const auto make = [&] { return FrameEncoder(size.columns, size.rows, size.colours); };
  // Half blocks after the first, whole frame, which only then sends changes.
  timeEncoder(state, make, [&](FrameEncoder& e) { e.encode(frames.back(), palette); });
  state.counters["whole frame bytes"] = static_cast<double>(make().encode(frames.front(), palette).size());
}

template <typename Encoder>
void encodeImages(benchmark::State& state, int columns, int rows) {
  constexpr bool sixel = std::is_same_v<Encoder, SixelEncoder>;
  const ImageLayout layout = layOutImage(columns, rows, {10, 20}, 0, 0, sixel);
  const auto make = [&] {
    if constexpr (sixel) {
      return SixelEncoder(layout, {10, 20});
    } else {
      return KittyEncoder(layout, {10, 20}, columns, rows);
    }
  };
  timeEncoder(state, make, [](Encoder&) {});
  state.counters["scale"] = layout.scale;
}

const bool registered = [] {
  for (const CellColours colours : {CellColours::trueColour, CellColours::xterm, CellColours::palette}) {
    for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{160, 50}, std::pair{320, 100}}) {
      const TerminalSize size{columns, rows, colours};
      const std::string name = "TerminalFrame/" + std::to_string(columns) + "x" + std::to_string(rows) +
                               (colours == CellColours::trueColour ? "/24-bit"
                                : colours == CellColours::xterm    ? "/256-colour"
                                                                   : "/palette");
      benchmark::RegisterBenchmark(name.c_str(), encodeFrames, size)->Unit(benchmark::kMicrosecond);
    }
  }
  for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{160, 50}, std::pair{320, 100}}) {
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    benchmark::RegisterBenchmark(("TerminalFrame/" + size + "/kitty").c_str(), encodeImages<KittyEncoder>, columns,
                                 rows)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("TerminalFrame/" + size + "/sixel").c_str(), encodeImages<SixelEncoder>, columns,
                                 rows)
        ->Unit(benchmark::kMicrosecond);
  }
  // Sixel at scale 1, the smallest image: a 320 x 240 pixel area.
  benchmark::RegisterBenchmark("TerminalFrame/scale-1/sixel", encodeImages<SixelEncoder>, 32, 13)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TerminalFrame/scale-1/kitty", encodeImages<KittyEncoder>, 32, 12)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
