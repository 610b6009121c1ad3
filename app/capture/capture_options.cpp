/*
 * Turns the argument list into a CaptureOptions, or into a help, version or error result, and
 * builds the usage and help texts. readArguments gathers names and values into a Given, which
 * parseCaptureOptions then hands, with one CaptureOptions, from step to step; the first problem
 * ends the parse. The order of the steps matters: readOutputs fills in the file names before
 * readSize, readRate and readSequence ask which outputs exist. Given holds views of the caller's
 * argument characters, and the steps copy what the options keep.
 */
#include "app/capture/capture_options.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "common/parse.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::capture {
namespace {

constexpr std::string_view usage =
    "usage: firedemo-capture [--seconds S|HH:MM:SS[.cc]] [--frames N] [--png FILE] [--gif FILE] [--video FILE] "
    "[--scale K] [--aspect] [--fps F] [--raw FILE] [--every K [--outdir DIR]] [--palette FILE]";

// The description that follows the synopsis in the help.
std::string helpBody() {
  // Sizes, the scale limit and the default rate are formatted from their constants, so the help
  // follows a change to them.
  const auto n = [](long v) { return std::to_string(v); };
  const Enlargement v = defaultVideoSize;
  return "\n"
         "Runs the fire demo without a display and writes what it showed.\n"
         "\n"
         "  --seconds S      the time of day the demo seeds from: seconds since midnight\n"
         "                   (0 to 86399.99, to the nearest hundredth) or HH:MM:SS[.cc];\n"
         "                   default: the local time now\n"
         "  --frames N       how many frames to run (default 199, one message cycle)\n"
         "  --png FILE       the screen after the last frame, as an 8-bit palette PNG\n"
         "  --gif FILE       every frame, as a looping animated GIF\n"
         "  --video FILE     every frame, as a video; the extension gives the format:\n"
         "                   .mp4 H.264 (plays in browsers and on phones), .webm VP9,\n"
         "                   .mkv FFV1 (lossless, for archiving)\n"
         "  --scale K        enlarge the PNG and the video K times, 1 to " + n(maxScale) + "\n"
         "  --aspect         stretch them to 4:3 as a VGA monitor showed the picture\n"
         "                   (" + n(Screen::width) + " x " + n(Screen::aspectHeight) + " per K instead of " +
         n(Screen::width) + " x " + n(Screen::height) + "); without either, the PNG is\n"
         "                   " + n(Screen::width) + " x " + n(Screen::height) + " and the video " +
         n(enlargedWidth(v)) + " x " + n(enlargedHeight(v)) + " (--scale " + n(v.scale) + " --aspect)\n"
         "  --fps F          frames a second of the GIF and the video, 0.01 to 100 (default " + n(defaultFramesPerSecond) + ",\n"
         "                   the demo's pace); a GIF frame lasts 100/F hundredths of a second,\n"
         "                   rounded to the nearest; the video's rate is F to the hundredth\n"
         "  --raw FILE       the " + n(Screen::pixelCount) + " palette indices of the last screen, row-major\n"
         "  --every K        also write DIR/frame_NNNNN.png after every K-th frame with\n"
         "                   --png (at its size), DIR/frame_NNNNN.raw with --raw or without --png\n"
         "  --outdir DIR     the folder for those files (default: the current folder)\n"
         "  --palette FILE   the 768 bytes of the palette: red, green, blue (0-63) of entries 0-255\n"
         "  --help           show this text\n"
         "  --version        show the program's version\n"
         "\n"
         "At least one of --png, --gif, --video, --raw, --every, --palette is needed.\n"
         "Exit status: 0 done, 1 an output could not be written, 2 a bad command line.\n";
}

// Appended piece by piece: GCC 12 takes "'" + std::string&& at -O2 for an
// overlapping copy (-Wrestrict).
std::string quoted(std::string_view v) {
  std::string text = "'";
  text += shownValue(v);
  text += '\'';
  return text;
}

struct OptionSpec {
  bool takesValue;
};

// Built at the first call and kept; the keys view string literals, so they stay valid. A new
// option needs an entry here to be accepted and a step below that reads it, or it has no effect.
const std::map<std::string_view, OptionSpec>& optionTable() {
  static const std::map<std::string_view, OptionSpec> table{
      {"--seconds", {true}}, {"--frames", {true}}, {"--png", {true}},    {"--scale", {true}},
      {"--aspect", {false}}, {"--gif", {true}},    {"--fps", {true}},    {"--raw", {true}},
      {"--every", {true}},   {"--outdir", {true}}, {"--palette", {true}}, {"--help", {false}},
      {"--version", {false}},
      {"--video", {true}},
  };
  return table;
}

}  // namespace

std::string_view usageLine() { return usage; }
std::string_view helpText() {
  // Built once and kept for the rest of the run, because the caller gets a view and not a copy.
  static const std::string text = std::string(usage) + "\n" + helpBody();
  return text;
}

// Adding 0.5 before floor rounds halves up: 40 fps gives 2.5, then 3. fps must be above zero;
// readRate admits 0.01 to 100, which gives delays from 10000 down to 1.
int gifDelayForFramesPerSecond(double fps) { return static_cast<int>(std::floor(100.0 / fps + 0.5)); }

namespace {

// The options given and their values ("" for one that takes none).
struct Given {
  std::map<std::string_view, std::string_view> values;
  bool has(std::string_view name) const { return values.contains(name); }
  // Throws std::out_of_range for an option that was not given, so the steps ask has() first.
  std::string_view operator[](std::string_view name) const { return values.at(name); }
};

using Problem = std::optional<UsageError>;

// The arguments as options and values: each known, each once, a value
// where one is taken; --help or --version at once.
std::variant<Given, ShowHelp, ShowVersion, UsageError> readArguments(const std::vector<std::string_view>& args) {
  Given given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    std::optional<std::string_view> value;
    if (!name.starts_with("--")) return UsageError{"unexpected argument " + quoted(name)};
    // Splits at the first '=', so --png=a=b.png names the file a=b.png. The value is cut out
    // before name is shortened, since both come from the same view. --png= yields an empty value,
    // not a missing one, and readOutputs refuses it.
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const auto known = optionTable().find(name);
    if (known == optionTable().end()) return UsageError{"unknown option " + quoted(name)};
    // Returns before the later arguments are looked at, but a mistake earlier on the line has
    // already ended the parse with its own error.
    if (name == "--help") return ShowHelp{};
    if (name == "--version") return ShowVersion{};
    if (!known->second.takesValue && value) return UsageError{std::string(name) + " takes no value"};
    if (known->second.takesValue && !value) {
      if (i + 1 == args.size()) return UsageError{std::string(name) + " needs a value"};
      // The next argument is the value even if it starts with dashes: --png --gif names a file
      // called --gif. Advancing i keeps the loop from reading it again as an option.
      value = args[++i];
    }
    if (given.has(name)) return UsageError{std::string(name) + " is given more than once"};
    given.values[name] = value.value_or("");
  }
  return given;
}

// The output options, each with the file it names.
std::array<std::pair<const char*, std::optional<std::string>*>, 5> outputsOf(CaptureOptions& o) {
  // The pointers lead into o, so the array must not outlive it. readOutputs writes through them
  // and checkOutputs reads; the order here decides which problem is reported first.
  return {{{"--png", &o.png}, {"--gif", &o.gif}, {"--video", &o.video}, {"--raw", &o.raw}, {"--palette", &o.palette}}};
}

// --seconds and --frames: the run.
Problem readRun(const Given& given, CaptureOptions& o) {
  if (given.has("--seconds")) {
    // An empty result means a bad value here, but the real local time once parsing is over, so the
    // test has to stay inside this branch.
    o.seconds = parseSecondsSinceMidnight(given["--seconds"]);
    if (!o.seconds)
      return UsageError{"--seconds needs seconds since midnight (0 to 86399.99) or HH:MM:SS[.cc], not " +
                        quoted(given["--seconds"])};
  }
  if (given.has("--frames")) {
    const auto v = parseWhole(given["--frames"], 1, maxFrames);
    // The bound is spelled out as text and has to change together with maxFrames.
    if (!v) return UsageError{"--frames needs a whole number from 1 to 100000000, not " + quoted(given["--frames"])};
    o.frames = *v;
  }
  return std::nullopt;
}

// The files, and the video's format from its name.
Problem readOutputs(const Given& given, CaptureOptions& o) {
  for (const auto& [name, file] : outputsOf(o)) {
    if (!given.has(name)) continue;
    if (given[name].empty()) return UsageError{std::string(name) + " needs a file name"};
    *file = std::string(given[name]);
  }
  if (o.video) {
    // An unknown extension is refused here, before any frame is run, so videoFormat matches the
    // name whenever a video is asked for.
    const auto format = videoFormatForName(*o.video);
    if (!format) return UsageError{"--video needs a name ending in .mp4, .webm or .mkv, not " + quoted(*o.video)};
    o.videoFormat = *format;
  }
  return std::nullopt;
}

// --scale and --aspect size the PNG and the video alike; without either,
// each takes its own default.
Problem readSize(const Given& given, CaptureOptions& o) {
  if (!given.has("--scale") && !given.has("--aspect")) return std::nullopt;
  if (!o.png && !o.video)
    return UsageError{std::string(given.has("--scale") ? "--scale" : "--aspect") + " applies only to --png and --video"};
  // Starts from scale 1 without the stretch, not from the video's default: --scale 2 alone gives a
  // 640 x 400 video, and --aspect alone one of 320 x 240.
  Enlargement size{1, given.has("--aspect")};
  if (given.has("--scale")) {
    const auto v = parseWhole(given["--scale"], 1, maxScale);
    if (!v) return UsageError{"--scale needs a whole number from 1 to 8, not " + quoted(given["--scale"])};
    size.scale = static_cast<int>(*v);
  }
  o.pngSize = o.videoSize = size;
  return std::nullopt;
}

// --fps: the GIF's frame delay and the video's rate.
Problem readRate(const Given& given, CaptureOptions& o) {
  if (!given.has("--fps")) return std::nullopt;
  if (!o.gif && !o.video) return UsageError{"--fps applies only to --gif and --video"};
  const auto v = parseDecimal(given["--fps"]);
  // Checked before the conversions below: gifDelayForFramesPerSecond divides by the rate, and the
  // result of parseHundredths is used without a test of its own.
  if (!v || *v < 0.01 || *v > maxGifFramesPerSecond)
    return UsageError{"--fps needs a frame rate from 0.01 to 100, not " + quoted(given["--fps"])};
  // The GIF's delay is a whole number of centiseconds, so the two outputs can differ in pace:
  // 29.97 gives a delay of 3, about 33.3 frames a second, while the video keeps 2997 hundredths.
  o.gifDelayCentiseconds = gifDelayForFramesPerSecond(*v);
  o.videoRate = frameRateFromHundredths(static_cast<int>(*parseHundredths(given["--fps"], 10'000)));
  return std::nullopt;
}

// --every and --outdir: the per-frame files, raw or PNG as the outputs say.
Problem readSequence(const Given& given, CaptureOptions& o) {
  if (given.has("--every")) {
    const auto v = parseWhole(given["--every"], 1, maxFrames);
    if (!v) return UsageError{"--every needs a whole number from 1 to 100000000, not " + quoted(given["--every"])};
    o.every = *v;
  }
  if (given.has("--outdir")) {
    // Zero can only mean that --every was absent, since its smallest accepted value is 1.
    if (o.every == 0) return UsageError{"--outdir applies only to --every"};
    if (given["--outdir"].empty()) return UsageError{"--outdir needs a folder name"};
    o.outdir = std::string(given["--outdir"]);
  }
  if (o.every > 0) {
    // At least one form is on: --every 10 alone writes raw files, with --png PNG files, with --png
    // and --raw both.
    o.everyPng = o.png.has_value();
    o.everyRaw = o.raw.has_value() || !o.png;
  }
  return std::nullopt;
}

// Something to write, and no two outputs under one name (they would
// overwrite each other).
Problem checkOutputs(CaptureOptions& o) {
  if (!o.png && !o.gif && !o.video && !o.raw && !o.palette && o.every == 0)
    return UsageError{"nothing to write: give at least one of --png, --gif, --video, --raw, --every, --palette"};
  // Compares the names as typed, so a.png and ./a.png pass here; sameFileTwice looks for other
  // spellings and links after the parse.
  std::map<std::string, std::string_view> names;
  for (const auto& [name, file] : outputsOf(o)) {
    if (!*file) continue;
    // emplace leaves an existing entry alone, so on a clash it->second is the earlier option:
    // --png x --raw x reports --png first.
    if (const auto [it, fresh] = names.emplace(**file, name); !fresh)
      return UsageError{std::string(it->second) + " and " + name + " both name " + quoted(**file)};
  }
  return std::nullopt;
}

}  // namespace

ParseResult parseCaptureOptions(const std::vector<std::string_view>& args) {
  const auto read = readArguments(args);
  if (const auto* help = std::get_if<ShowHelp>(&read)) return *help;
  if (const auto* version = std::get_if<ShowVersion>(&read)) return *version;
  if (const auto* error = std::get_if<UsageError>(&read)) return *error;
  // The other three results have returned by now, so this get cannot throw. The reference points
  // into read.
  const Given& given = std::get<Given>(read);
  CaptureOptions o;
  // readOutputs must stay ahead of the three steps after it, which test o.png, o.gif, o.video and
  // o.raw.
  for (const auto step : {readRun, readOutputs, readSize, readRate, readSequence})
    if (auto problem = step(given, o)) return *problem;
  if (auto problem = checkOutputs(o)) return *problem;
  return o;
}

}  // namespace firedemo::capture
