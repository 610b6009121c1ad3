// The window display's work per frame, over a recorded run of real demo
// frames: the palette conversion to ARGB alone, the conversion into the
// frame texture (what every shown frame costs on a GPU), the frame painted
// in one pass into window-sized pixels (the path taken where OpenGL would be
// rasterised on the processor), and the same frame drawn in two steps by
// SDL's software renderer, as it was before, at the same sizes. SDL runs on
// its dummy video driver, so no window system is needed.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/recorded_frames.hpp"
#include "platform/window/argb_frame.hpp"
#include "platform/window/frame_painter.hpp"
#include "platform/window/picture_scaler.hpp"

using namespace firedemo::window;

namespace {

using namespace firedemo;

// The recorded demo frames, each on a screen of its own as the display
// receives it.
class RecordedFrames {
 public:
  RecordedFrames() {
    for (const Screen::Pixels& pixels : bench::recordedFrames()) {
      auto& copy = frames_.emplace_back(std::make_unique<Screen>(display_));
      copy->setScreenMode(13);
      copy->pixels() = pixels;
    }
  }

  const Screen& operator[](std::size_t i) const { return *frames_[i]; }
  std::size_t size() const { return frames_.size(); }

 private:
  headless::HeadlessDisplay display_;
  std::vector<std::unique_ptr<Screen>> frames_;
};

const RecordedFrames& recordedFrames() {
  static const RecordedFrames frames;
  return frames;
}

// A window of SDL's dummy video driver with its software renderer.
class DummyWindow {
 public:
  DummyWindow(int width, int height) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    window_ = SDL_CreateWindow("bench", 0, 0, width, height, 0);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  ~DummyWindow() {
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  DummyWindow(const DummyWindow&) = delete;
  DummyWindow& operator=(const DummyWindow&) = delete;

  SDL_Renderer* renderer() const { return renderer_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

void reportFrameRate(benchmark::State& state) {
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WindowPaletteConversion(benchmark::State& state) {
  const auto& frames = recordedFrames();
  ArgbPalette palette;
  std::vector<std::uint32_t> texture(320 * 200);
  std::size_t next = 0;
  for (auto _ : state) {
    const Screen& screen = frames[next];
    convertToArgb(screen.pixels(), palette.of(screen.palette()), texture.data(), 320 * 4);
    benchmark::DoNotOptimize(texture.data());
    benchmark::ClobberMemory();
    next = next + 1 == frames.size() ? 0 : next + 1;
  }
  reportFrameRate(state);
}
BENCHMARK(BM_WindowPaletteConversion)->Unit(benchmark::kMicrosecond);

void BM_WindowTextureUpdate(benchmark::State& state) {
  const auto& frames = recordedFrames();
  DummyWindow window(960, 720);
  if (window.renderer() == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  FramePainter painter(window.renderer());
  std::size_t next = 0;
  for (auto _ : state) {
    if (!painter.upload(frames[next])) {
      state.SkipWithError("the frame texture cannot be updated");
      break;
    }
    next = next + 1 == frames.size() ? 0 : next + 1;
  }
  reportFrameRate(state);
}
BENCHMARK(BM_WindowTextureUpdate)->Unit(benchmark::kMicrosecond);

// Texture update, the two scaling steps and the present, on the processor.
void BM_WindowFrameDrawnInSoftware(benchmark::State& state) {
  const auto& frames = recordedFrames();
  DummyWindow window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (window.renderer() == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  FramePainter painter(window.renderer());
  std::size_t next = 0;
  for (auto _ : state) {
    painter.upload(frames[next]);
    painter.draw();
    next = next + 1 == frames.size() ? 0 : next + 1;
  }
  reportFrameRate(state);
}
// The window sizes of both: the first window on a 1280 x 1024 desktop,
// wider than 4:3 (a fractional step across), full screen on an HD monitor,
// and 4:3 at 4K width (whole across, fractional down).
void windowSizes(benchmark::internal::Benchmark* b) {
  b->Args({960, 720})->Args({1000, 600})->Args({1920, 1080})->Args({3840, 2880})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_WindowFrameDrawnInSoftware)->Apply(windowSizes);

// The palette lookup and the one pass into the window's pixels, as on X11
// and Wayland without a GPU (the put to the window system aside).
void BM_WindowFramePaintedInOnePass(benchmark::State& state) {
  const auto& frames = recordedFrames();
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  const PixelTarget target{pixels.data(), static_cast<std::size_t>(width) * 4, width, height};
  PictureScaler scaler;
  ArgbPalette palette;
  std::size_t next = 0;
  for (auto _ : state) {
    const Screen& screen = frames[next];
    scaler.paint(screen.pixels(), palette.of(screen.palette()), target, false);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
    next = next + 1 == frames.size() ? 0 : next + 1;
  }
  reportFrameRate(state);
}
BENCHMARK(BM_WindowFramePaintedInOnePass)->Apply(windowSizes);

}  // namespace
