#pragma once
// The command line of firedemo-capture.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/capture/enlargement.hpp"
#include "app/capture/video_format.hpp"
#include "common/parse.hpp"
#include "demo/pace.hpp"

namespace firedemo::capture {

// Read as every program reads them (common/parse.hpp).
using firedemo::maxFrames;
using firedemo::parseHundredths;
using firedemo::parseSecondsSinceMidnight;

inline constexpr long defaultFrames = 199;  // one full message cycle
inline constexpr int maxScale = 8;
inline constexpr double maxGifFramesPerSecond = 100.0;     // a delay of one centisecond
// A size that looks sharp on a modern screen: 960 x 720.
inline constexpr Enlargement defaultVideoSize{3, true};

struct CaptureOptions {
  std::optional<float> seconds;  // the seed time; nullopt = the real local time
  long frames = defaultFrames;

  std::optional<std::string> png;
  Enlargement pngSize{};

  std::optional<std::string> gif;
  int gifDelayCentiseconds = 100 / defaultFramesPerSecond;

  std::optional<std::string> video;
  VideoFormat videoFormat = VideoFormat::mp4;
  Enlargement videoSize = defaultVideoSize;
  FrameRate videoRate{};

  std::optional<std::string> raw;
  long every = 0;          // 0: no per-frame files
  std::string outdir = ".";
  // The per-frame files' forms: PNG (at the PNG's size) with --png, raw with
  // --raw or without --png.
  bool everyPng = false;
  bool everyRaw = false;

  std::optional<std::string> palette;
};

struct ShowHelp {};
struct ShowVersion {};

// A command line that cannot run: the one line that says why.
struct UsageError {
  std::string message;
};

using ParseResult = std::variant<CaptureOptions, ShowHelp, ShowVersion, UsageError>;

// The arguments after the program name. Options take their value as the next
// argument or after '=' (--frames=50); each may be given once.
ParseResult parseCaptureOptions(const std::vector<std::string_view>& args);

// The one-line synopsis, without a trailing newline.
std::string_view usageLine();

// The synopsis followed by a description of every option, for --help.
std::string_view helpText();

// The GIF frame delay for a frame rate: 100 / fps centiseconds, rounded to
// the nearest with halves up (10 fps: 10, 30 fps: 3, 15 fps: 7).
int gifDelayForFramesPerSecond(double fps);

}  // namespace firedemo::capture
