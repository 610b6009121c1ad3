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

namespace {

// What runs killed by SIGKILL left beside these outputs goes first: one look
// at each folder, however long the sequence.
void removeLeftovers(const CaptureOptions& o) {
  Leftovers leftovers;
  for (const auto* name : {&o.png, &o.gif, &o.video, &o.raw, &o.palette})
    if (*name) leftovers.add(**name);
  if (o.every > 0) leftovers.addRule(o.outdir, [&o](std::string_view name) { return sequenceWrites(o, name); });
  leftovers.remove();
}

// The animated GIF, every frame. Its header waits for the first frame: the
// colours are the palette the screen holds once the demo has set its mode.
// A failure names the file, with the system's reason when its writes failed
// and giflib's otherwise.
class GifOutput {
 public:
  GifOutput(const std::optional<std::string>& path, TemporaryFiles* temporaries, int delayCentiseconds)
      : file_(openOutput(path, temporaries)), delay_(delayCentiseconds) {}
  GifOutput(const GifOutput&) = delete;
  GifOutput& operator=(const GifOutput&) = delete;

  AtomicFile* file() { return file_ ? &*file_ : nullptr; }
  void start(const Palette& palette) {
    if (file_ && !gif_) guarded([&] { gif_.emplace(*file_, palette, delay_); });
  }
  void frame(const Screen::Pixels& pixels) {
    if (gif_) guarded([&] { gif_->addFrame(pixels); });
  }
  void finish() {
    if (!gif_) return;
    guarded([&] { gif_->finish(); });
    file_->commit();
  }

 private:
  template <typename Step>
  void guarded(const Step& step) {
    try {
      step();
    } catch (const EncodeError& e) {
      file_->throwIfFailed();
      file_->fail(e.message);
    }
  }

  std::optional<AtomicFile> file_;
  int delay_;
  std::optional<GifRecorder> gif_;
};

// The video, every frame, through the video module; started as the GIF is.
// A failure ends the encoder first (its last writes), then names the file.
class VideoOutput {
 public:
  VideoOutput(const CaptureOptions& o, TemporaryFiles* temporaries) : file_(openOutput(o.video, temporaries)), o_(o) {}
  VideoOutput(const VideoOutput&) = delete;
  VideoOutput& operator=(const VideoOutput&) = delete;

  AtomicFile* file() { return file_ ? &*file_ : nullptr; }
  void start(const Palette& palette) {
    if (file_ && !video_) guarded([&] { video_.emplace(*file_, o_.videoFormat, o_.videoSize, o_.videoRate, palette); });
  }
  void frame(const Screen::Pixels& pixels) {
    if (video_) guarded([&] { video_->addFrame(pixels); });
  }
  void finish() {
    if (!video_) return;
    guarded([&] { video_->finish(); });
    video_.reset();
    file_->commit();
  }

 private:
  template <typename Step>
  void guarded(const Step& step) {
    try {
      step();
    } catch (const EncodeError& e) {
      video_.reset();
      if (e.outOfMemory) throw std::bad_alloc();
      file_->throwIfFailed();
      file_->fail(e.message);
    }
  }

  std::optional<AtomicFile> file_;
  const CaptureOptions& o_;
  std::optional<LoadedVideoRecorder> video_;
};

// The files after every K-th frame (--every): raw, PNG or both, each written
// whole under a temporary name. Their folder is made before the run.
class FrameSequence {
 public:
  FrameSequence(const CaptureOptions& o, TemporaryFiles* temporaries)
      : o_(o), outdir_(o.outdir), temporaries_(temporaries) {
    if (o_.every <= 0) return;
    std::error_code ec;
    std::filesystem::create_directories(outdir_, ec);
    if (ec) throw OutputError{o_.outdir, ec.message()};
  }

  void frame(long n, const Screen& screen) {
    if (o_.every <= 0 || n % o_.every != 0) return;
    if (o_.everyRaw)
      writeFileAtomically((outdir_ / frameFileName(n)).string(), rawFrameBytes(screen.pixels()), temporaries_);
    if (o_.everyPng) {
      const std::string name = (outdir_ / frameFileName(n, "png")).string();
      std::vector<std::uint8_t> bytes;
      try {
        bytes = encodePng(screen.pixels(), screen.palette(), o_.pngSize);
      } catch (const EncodeError& e) {
        throw OutputError{name, e.message};
      }
      writeFileAtomically(name, bytes, temporaries_);
    }
  }

 private:
  const CaptureOptions& o_;
  std::filesystem::path outdir_;
  TemporaryFiles* temporaries_;
};

// The outputs of the last screen.
void writePalette(AtomicFile& file, const ShownScreen& last) {
  const auto bytes = paletteBytes(last.palette);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

void writeRaw(AtomicFile& file, const ShownScreen& last) {
  file.write(last.pixels.data(), last.pixels.size());
  file.commit();
}

void writePng(AtomicFile& file, const ShownScreen& last, Enlargement size) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = encodePng(last.pixels, last.palette, size);
  } catch (const EncodeError& e) {
    file.fail(e.message);
  }
  file.write(bytes.data(), bytes.size());
  file.commit();
}

// The run itself: the outputs opened, the frames recorded, the outputs
// finished. Throws what runCapture reports.
void capture(const CaptureOptions& o, CaptureContext& context) {
  removeLeftovers(o);
  // Every file is opened before the run, so a name that cannot be written
  // fails at once rather than after the frames.
  auto png = openOutput(o.png, context.temporaries);
  GifOutput gif(o.gif, context.temporaries, o.gifDelayCentiseconds);
  VideoOutput video(o, context.temporaries);
  auto raw = openOutput(o.raw, context.temporaries);
  auto palette = openOutput(o.palette, context.temporaries);
  FrameSequence sequence(o, context.temporaries);

  // A stop signal ends the run at a frame's end. An output that has
  // already failed is reported first: the kernel's SIGPIPE or SIGXFSZ at a
  // write comes with EPIPE or EFBIG, a write error.
  const auto stopIfAsked = [&] {
    if (!context.interrupted()) return;
    for (AtomicFile* file : {png ? &*png : nullptr, gif.file(), video.file(), raw ? &*raw : nullptr,
                             palette ? &*palette : nullptr})
      if (file != nullptr && file->failure() != 0 && file->failure() != EINTR) file->throwIfFailed();
    throw Interrupted{};
  };

  Progress progress(context.errors, context.errorsToTerminal, o.frames, context.terminalColumns);
  const ShownScreen last = runFrames(context.clock, o.frames, [&](long n, const Screen& screen) {
    stopIfAsked();
    gif.start(screen.palette());
    video.start(screen.palette());
    gif.frame(screen.pixels());
    video.frame(screen.pixels());
    sequence.frame(n, screen);
    progress.frameDone(n);
  });
  stopIfAsked();
  gif.start(last.palette);
  video.start(last.palette);

  if (palette) writePalette(*palette, last);
  if (raw) writeRaw(*raw, last);
  if (png) writePng(*png, last, o.pngSize);
  gif.finish();
  video.finish();
}

}  // namespace

int runCapture(const CaptureOptions& o, CaptureContext& context) {
  try {
    capture(o, context);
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
