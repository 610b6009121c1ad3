#include "app/capture/capture.hpp"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/capture/atomic_file.hpp"
#include "app/capture/gif_writer.hpp"
#include "app/capture/png_writer.hpp"
#include "app/capture/raw_writer.hpp"
#include "app/capture/video_loader.hpp"
#include "demo/fire_demo.hpp"
#include "platform/headless/headless_display.hpp"
#include "services/input/keyboard.hpp"
#include "services/input/random.hpp"
#include "services/runtime/run_time_error.hpp"

namespace firedemo::capture {
namespace {

struct Interrupted {};

// "frame 1200 of 5000" on one self-overwriting line, once the run has taken
// a second, at most ten times a second; erased at the end. The line fits the
// terminal's width as it is at each update, so it never wraps: shorter forms
// on narrow terminals, cut at the last column but one.
class Progress {
 public:
  using SteadyClock = std::chrono::steady_clock;
  Progress(std::ostream& out, bool enabled, long total, std::function<int()> columns)
      : out_(out), enabled_(enabled), total_(total), columns_(std::move(columns)) {}
  ~Progress() {
    if (shown_) out_ << "\r\033[K" << std::flush;
  }

  void frameDone(long frame) {
    if (!enabled_) return;
    const auto now = SteadyClock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    out_ << "\r" << progressLine(frame, total_, columns_()) << "\033[K" << std::flush;
    shown_ = true;
    last_ = now;
  }

 private:
  std::ostream& out_;
  bool enabled_;
  long total_;
  std::function<int()> columns_;
  SteadyClock::time_point start_ = SteadyClock::now();
  SteadyClock::time_point last_{};
  bool shown_ = false;
};

std::optional<AtomicFile> openOutput(const std::optional<std::string>& path, TemporaryFiles* temporaries) {
  if (!path) return std::nullopt;
  return std::optional<AtomicFile>(std::in_place, *path, temporaries);
}

}  // namespace

std::string progressLine(long frame, long total, int columns) {
  const std::string numbers = std::to_string(frame) + " of " + std::to_string(total);
  const std::string forms[] = {"firedemo-capture: frame " + numbers, "frame " + numbers, numbers,
                               std::to_string(frame) + "/" + std::to_string(total)};
  if (columns <= 0) return forms[0];  // not known
  const auto room = static_cast<std::size_t>(columns - 1);
  for (const std::string& f : forms)
    if (f.size() <= room) return f;
  return forms[3].substr(0, room);
}

ShownScreen runFrames(Clock& clock, long frames, const std::function<void(long, const Screen&)>& eachFrame) {
  headless::HeadlessDisplay display;
  Screen screen(display);
  Random random;
  Keyboard keyboard;
  HeadlessFrameHost host;
  FireDemo demo({screen, random, clock, keyboard}, host);
  demo.start();
  for (long n = 1; n <= frames && demo.frame(); ++n) eachFrame(n, screen);
  return {screen.pixels(), screen.palette()};
}

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The folder of a path with its links resolved, or nullopt.
std::optional<std::string> realFolder(const std::string& path) {
  std::error_code ec;
  const auto folder = std::filesystem::path(path).parent_path();
  const auto real = std::filesystem::weakly_canonical(std::filesystem::absolute(folder.empty() ? "." : folder), ec);
  if (ec) return std::nullopt;
  return real.string();
}

// Whether the --every sequence writes a file of this name in its folder.
bool sequenceWrites(const CaptureOptions& o, std::string_view name) {
  if (o.every <= 0 || !name.starts_with("frame_")) return false;
  const std::string base(name);
  long frame = 0;
  char extension[4] = "";
  if (std::sscanf(base.c_str(), "frame_%ld.%3s", &frame, extension) != 2 || frame < o.every || frame > o.frames ||
      frame % o.every != 0)
    return false;
  const std::string_view kind(extension);
  return ((kind == "raw" && o.everyRaw) || (kind == "png" && o.everyPng)) && frameFileName(frame, extension) == base;
}

}  // namespace

std::optional<std::string> sameFileTwice(const CaptureOptions& o) {
  struct Named {
    const char* option;
    const std::string& name;
    OutputTarget target;
  };
  std::vector<Named> outputs;
  for (const auto& [option, file] : {std::pair{"--png", &o.png}, {"--gif", &o.gif}, {"--video", &o.video},
                                     {"--raw", &o.raw}, {"--palette", &o.palette}}) {
    if (!*file) continue;
    try {
      outputs.push_back({option, **file, resolveOutput(**file)});
    } catch (const OutputError&) {
      // Opening it fails and says why.
    }
  }
  for (std::size_t i = 0; i < outputs.size(); ++i)
    for (std::size_t j = i + 1; j < outputs.size(); ++j)
      if (outputs[i].target.sameFileAs(outputs[j].target))
        return std::string(outputs[i].option) + " and " + outputs[j].option + " name the same file: " +
               quoted(outputs[i].name) + " and " + quoted(outputs[j].name);
  if (o.every > 0) {
    const auto outdir = realFolder(o.outdir + "/x");
    for (const Named& n : outputs) {
      if (n.target.direct || !outdir || realFolder(n.target.path) != outdir) continue;
      if (sequenceWrites(o, std::filesystem::path(n.target.path).filename().string()))
        return std::string(n.option) + " and --every name the same file: " + quoted(n.name);
    }
  }
  return std::nullopt;
}

int runCapture(const CaptureOptions& o, CaptureContext& context) {
  try {
    // What runs killed by SIGKILL left beside these outputs goes first:
    // one look at each folder, however long the sequence.
    Leftovers leftovers;
    for (const auto* name : {&o.png, &o.gif, &o.video, &o.raw, &o.palette})
      if (*name) leftovers.add(**name);
    if (o.every > 0) leftovers.addRule(o.outdir, [&o](std::string_view name) { return sequenceWrites(o, name); });
    leftovers.remove();
    // Every file is opened before the run, so a name that cannot be written
    // fails at once rather than after the frames.
    auto png = openOutput(o.png, context.temporaries);
    auto gifFile = openOutput(o.gif, context.temporaries);
    auto videoFile = openOutput(o.video, context.temporaries);
    auto raw = openOutput(o.raw, context.temporaries);
    auto palette = openOutput(o.palette, context.temporaries);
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
    std::optional<LoadedVideoRecorder> video;
    const auto onVideo = [&](const auto& step) {
      try {
        step();
      } catch (const EncodeError& e) {
        video.reset();  // the encoder's last writes, then the reason
        if (e.outOfMemory) throw std::bad_alloc();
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

    // A stop signal ends the run at a frame's end. An output that has
    // already failed is reported first: the kernel's SIGPIPE or SIGXFSZ at a
    // write comes with EPIPE or EFBIG, a write error.
    const auto stopIfAsked = [&] {
      if (!context.interrupted()) return;
      for (auto* file : {&png, &gifFile, &videoFile, &raw, &palette})
        if (*file && (*file)->failure() != 0 && (*file)->failure() != EINTR) (*file)->throwIfFailed();
      throw Interrupted{};
    };

    Progress progress(context.errors, context.errorsToTerminal, o.frames, context.terminalColumns);
    const ShownScreen last = runFrames(context.clock, o.frames, [&](long n, const Screen& screen) {
      stopIfAsked();
      startRecorders(screen.palette());
      if (gif) onGif([&] { gif->addFrame(screen.pixels()); });
      if (video) onVideo([&] { video->addFrame(screen.pixels()); });
      if (o.every > 0 && n % o.every == 0) {
        if (o.everyRaw)
          writeFileAtomically((outdir / frameFileName(n)).string(), rawFrameBytes(screen.pixels()), context.temporaries);
        if (o.everyPng) {
          const std::string name = (outdir / frameFileName(n, "png")).string();
          std::vector<std::uint8_t> bytes;
          try {
            bytes = encodePng(screen.pixels(), screen.palette(), o.pngSize);
          } catch (const EncodeError& e) {
            throw OutputError{name, e.message};
          }
          writeFileAtomically(name, bytes, context.temporaries);
        }
      }
      progress.frameDone(n);
    });
    stopIfAsked();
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
    // A write or an open that a stop signal cut short is the stop.
    if (e.error == EINTR && context.interrupted()) return exitInterrupted;
    context.errors << "firedemo-capture: " << e.message() << '\n';
    return exitCannotWrite;
  } catch (const Interrupted&) {
    return exitInterrupted;
  } catch (const std::bad_alloc&) {
    // The outputs' temporary files went as the stack unwound.
    context.errors << "firedemo-capture: out of memory\n";
    return exitCannotWrite;
  } catch (const RunTimeError& e) {
    context.errors << "firedemo-capture: the demo stopped with run-time error " << e.code << " ("
                   << runTimeErrorMessage(e.code) << ")" << (e.detail.empty() ? "" : ": " + e.detail) << '\n';
    return exitCannotWrite;
  }
}

}  // namespace firedemo::capture
