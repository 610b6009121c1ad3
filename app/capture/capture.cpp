#include "app/capture/capture.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>

#include "app/capture/atomic_file.hpp"
#include "app/capture/gif_writer.hpp"
#include "app/capture/png_writer.hpp"
#include "app/capture/raw_writer.hpp"
#include "app/capture/video_writer.hpp"
#include "demo/driver.hpp"
#include "platform/headless/headless_display.hpp"
#include "services/input/keyboard.hpp"
#include "services/input/random.hpp"
#include "services/runtime/run_time_error.hpp"

namespace firedemo::capture {
namespace {

struct Interrupted {};

// "frame 1200 of 5000" on one self-overwriting line, once the run has taken
// a second, at most ten times a second; erased at the end.
class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  Progress(std::ostream& out, bool enabled, long total) : out_(out), enabled_(enabled), total_(total) {}
  ~Progress() {
    if (shown_) out_ << "\r\033[K" << std::flush;
  }

  void frameDone(long frame) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    out_ << "\rfiredemo-capture: frame " << frame << " of " << total_ << std::flush;
    shown_ = true;
    last_ = now;
  }

 private:
  std::ostream& out_;
  bool enabled_;
  long total_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
  bool shown_ = false;
};

std::optional<AtomicFile> openOutput(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return std::optional<AtomicFile>(std::in_place, *path);
}

}  // namespace

ShownScreen runFrames(Clock& clock, long frames, const std::function<void(long, const Screen&)>& eachFrame) {
  headless::HeadlessDisplay display;
  Screen screen(display);
  Random random;
  Keyboard keyboard;
  SilentHost host;
  FireDemo demo({screen, random, clock, keyboard}, host);
  demo.start();
  for (long n = 1; n <= frames && demo.frame(); ++n) eachFrame(n, screen);
  return {screen.pixels(), screen.palette()};
}

int runCapture(const CaptureOptions& o, CaptureContext& context) {
  try {
    // Every file is opened before the run, so a name that cannot be written
    // fails at once rather than after the frames.
    auto png = openOutput(o.png);
    auto gifFile = openOutput(o.gif);
    auto videoFile = openOutput(o.video);
    auto raw = openOutput(o.raw);
    auto palette = openOutput(o.palette);
    std::filesystem::path outdir(o.outdir);
    if (o.every > 0) {
      std::error_code ec;
      std::filesystem::create_directories(outdir, ec);
      if (ec) throw OutputError{o.outdir, ec.message()};
    }
    std::optional<GifRecorder> gif;
    // A GIF failure names the file, with the system's reason when its
    // writes failed and giflib's otherwise.
    const auto onGif = [&](const auto& step) {
      try {
        step();
      } catch (const EncodeError& e) {
        gifFile->throwIfFailed();
        gifFile->fail(e.message);
      }
    };
    std::optional<VideoRecorder> video;
    const auto onVideo = [&](const auto& step) {
      try {
        step();
      } catch (const EncodeError& e) {
        video.reset();  // the encoder's last writes, then the reason
        videoFile->throwIfFailed();
        videoFile->fail(e.message);
      }
    };
    // The colours are the palette the screen holds once the demo has set its
    // mode, so the headers wait for the first frame.
    const auto startRecorders = [&](const Palette& palette) {
      if (gifFile && !gif) onGif([&] { gif.emplace(*gifFile, palette, o.gifDelayCentiseconds); });
      if (videoFile && !video)
        onVideo([&] { video.emplace(*videoFile, o.videoFormat, o.videoSize, o.videoRate, palette); });
    };

    Progress progress(context.errors, context.errorsToTerminal, o.frames);
    const ShownScreen last = runFrames(context.clock, o.frames, [&](long n, const Screen& screen) {
      if (context.interrupted()) throw Interrupted{};
      startRecorders(screen.palette());
      if (gif) onGif([&] { gif->addFrame(screen.pixels()); });
      if (video) onVideo([&] { video->addFrame(screen.pixels()); });
      if (o.every > 0 && n % o.every == 0)
        writeFileAtomically((outdir / frameFileName(n)).string(), rawFrameBytes(screen.pixels()));
      progress.frameDone(n);
    });
    if (context.interrupted()) throw Interrupted{};
    startRecorders(last.palette);

    if (palette) {
      const auto bytes = paletteBytes(last.palette);
      palette->write(bytes.data(), bytes.size());
      palette->commit();
    }
    if (raw) {
      raw->write(last.pixels.data(), last.pixels.size());
      raw->commit();
    }
    if (png) {
      std::vector<std::uint8_t> bytes;
      try {
        bytes = encodePng(last.pixels, last.palette, o.pngSize);
      } catch (const EncodeError& e) {
        png->fail(e.message);
      }
      png->write(bytes.data(), bytes.size());
      png->commit();
    }
    if (gif) {
      onGif([&] { gif->finish(); });
      gifFile->commit();
    }
    if (video) {
      onVideo([&] { video->finish(); });
      video.reset();
      videoFile->commit();
    }
    return exitDone;
  } catch (const OutputError& e) {
    context.errors << "firedemo-capture: " << e.message() << '\n';
    return exitCannotWrite;
  } catch (const Interrupted&) {
    return exitInterrupted;
  } catch (const RunTimeError& e) {
    context.errors << "firedemo-capture: the demo stopped with run-time error " << e.code << " ("
                   << runTimeErrorMessage(e.code) << ")" << (e.detail.empty() ? "" : ": " + e.detail) << '\n';
    return exitCannotWrite;
  }
}

}  // namespace firedemo::capture
