#include "app/capture/capture_options.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>

#include "services/input/clock.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::capture {
namespace {

constexpr std::string_view usage =
    "usage: firedemo-capture [--seconds S|HH:MM:SS[.cc]] [--frames N] [--png FILE [--scale K] [--aspect]] "
    "[--gif FILE [--fps F]] [--raw FILE] [--every K [--outdir DIR]] [--palette FILE]";

// The description that follows the synopsis in the help.
std::string helpBody() {
  const std::string width = std::to_string(Screen::width);
  return "\n"
         "Runs the fire demo without a display and writes what it showed.\n"
         "\n"
         "  --seconds S      the time of day the demo seeds from: seconds since midnight\n"
         "                   (0 to 86399.99) or HH:MM:SS[.cc]; default: the local time now\n"
         "  --frames N       how many frames to run (default 199, one message cycle)\n"
         "  --png FILE       the screen after the last frame, as an 8-bit palette PNG\n"
         "  --scale K        enlarge the PNG K times, 1 to " + std::to_string(maxScale) + " (default 1)\n"
         "  --aspect         stretch the PNG to 4:3 as a VGA monitor showed it (" + width + " x " +
         std::to_string(Screen::aspectHeight) + " per K)\n"
         "  --gif FILE       every frame, as a looping animated GIF\n"
         "  --fps F          the GIF's frame rate, 0.01 to 100 (default 10); each frame lasts\n"
         "                   100/F hundredths of a second, rounded to the nearest\n"
         "  --raw FILE       the " + std::to_string(Screen::pixelCount) + " palette indices of the last screen, row-major\n"
         "  --every K        also write DIR/frame_NNNNN.raw after every K-th frame\n"
         "  --outdir DIR     the folder for those files (default: the current folder)\n"
         "  --palette FILE   the 768 bytes of the palette: red, green, blue (0-63) of entries 0-255\n"
         "  --help           show this text\n"
         "  --version        show the program's version\n"
         "\n"
         "At least one of --png, --gif, --raw, --every, --palette is needed.\n"
         "Exit status: 0 done, 1 an output could not be written, 2 a bad command line.\n";
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits with at most one decimal point and at least one digit; no sign, no exponent.
bool isPlainDecimal(std::string_view s) {
  const auto point = s.find('.');
  if (point == std::string_view::npos) return allDigits(s);
  const auto whole = s.substr(0, point), fraction = s.substr(point + 1);
  return (whole.empty() || allDigits(whole)) && (fraction.empty() || allDigits(fraction)) &&
         !(whole.empty() && fraction.empty());
}

template <typename Number>
std::optional<Number> parseDecimal(std::string_view s) {
  if (s.size() > 32 || !isPlainDecimal(s)) return std::nullopt;
#if defined(__cpp_lib_to_chars)
  Number v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
#else
  // A standard library without floating-point from_chars (the WebAssembly
  // build's): strtof and strtod round a plain decimal to the nearest as well.
  const std::string text(s);
  char* end = nullptr;
  errno = 0;
  const Number v = std::is_same_v<Number, float> ? std::strtof(text.c_str(), &end) : std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
#endif
}

std::optional<long> parseWhole(std::string_view s, long lo, long hi) {
  if (!allDigits(s) || s.size() > 12) return std::nullopt;
  long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<int> twoDigits(std::string_view s, int hi) {
  if (s.size() != 2) return std::nullopt;
  const auto v = parseWhole(s, 0, hi);
  return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}

std::optional<float> parseTimeOfDay(std::string_view s) {
  const auto c1 = s.find(':');
  if (c1 == std::string_view::npos || c1 == 0 || c1 > 2) return std::nullopt;
  const auto hours = parseWhole(s.substr(0, c1), 0, 23);
  const auto rest = s.substr(c1 + 1);
  if (!hours || rest.size() < 5 || rest[2] != ':') return std::nullopt;
  const auto minutes = twoDigits(rest.substr(0, 2), 59);
  const auto seconds = twoDigits(rest.substr(3, 2), 59);
  int hundredths = 0;
  if (rest.size() > 5) {
    if (rest[5] != '.') return std::nullopt;
    const auto cc = twoDigits(rest.substr(6), 99);
    if (!cc) return std::nullopt;
    hundredths = *cc;
  }
  if (!minutes || !seconds) return std::nullopt;
  return secondsFromTimeOfDay(static_cast<int>(*hours), *minutes, *seconds, hundredths);
}

std::string quoted(std::string_view v) { return std::string("'").append(v).append("'"); }

struct OptionSpec {
  bool takesValue;
};

const std::map<std::string_view, OptionSpec>& optionTable() {
  static const std::map<std::string_view, OptionSpec> table{
      {"--seconds", {true}}, {"--frames", {true}}, {"--png", {true}},    {"--scale", {true}},
      {"--aspect", {false}}, {"--gif", {true}},    {"--fps", {true}},    {"--raw", {true}},
      {"--every", {true}},   {"--outdir", {true}}, {"--palette", {true}}, {"--help", {false}},
      {"--version", {false}},
  };
  return table;
}

}  // namespace

std::string_view usageLine() { return usage; }
std::string_view helpText() {
  static const std::string text = std::string(usage) + "\n" + helpBody();
  return text;
}

std::optional<float> parseSecondsSinceMidnight(std::string_view text) {
  if (text.find(':') != std::string_view::npos) return parseTimeOfDay(text);
  // from_chars rounds the decimal straight to the nearest single.
  const auto v = parseDecimal<float>(text);
  if (!v || *v >= 86400.0f) return std::nullopt;
  return v;
}

int gifDelayForFramesPerSecond(double fps) { return static_cast<int>(std::floor(100.0 / fps + 0.5)); }

ParseResult parseCaptureOptions(const std::vector<std::string_view>& args) {
  std::map<std::string_view, std::string_view> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    std::optional<std::string_view> value;
    if (!name.starts_with("--")) return UsageError{"unexpected argument " + quoted(name)};
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const auto known = optionTable().find(name);
    if (known == optionTable().end()) return UsageError{"unknown option " + quoted(name)};
    if (name == "--help") return ShowHelp{};
    if (name == "--version") return ShowVersion{};
    if (!known->second.takesValue && value) return UsageError{std::string(name) + " takes no value"};
    if (known->second.takesValue && !value) {
      if (i + 1 == args.size()) return UsageError{std::string(name) + " needs a value"};
      value = args[++i];
    }
    if (given.contains(name)) return UsageError{std::string(name) + " is given more than once"};
    given[name] = value.value_or("");
  }
  CaptureOptions o;
  const auto has = [&](std::string_view n) { return given.contains(n); };
  const auto fileValue = [&](std::string_view n, std::optional<std::string>& out) -> std::optional<UsageError> {
    if (!has(n)) return std::nullopt;
    if (given[n].empty()) return UsageError{std::string(n) + " needs a file name"};
    out = std::string(given[n]);
    return std::nullopt;
  };

  if (has("--seconds")) {
    o.seconds = parseSecondsSinceMidnight(given["--seconds"]);
    if (!o.seconds)
      return UsageError{"--seconds needs seconds since midnight (0 to 86399.99) or HH:MM:SS[.cc], not " +
                        quoted(given["--seconds"])};
  }
  if (has("--frames")) {
    const auto v = parseWhole(given["--frames"], 1, maxFrames);
    if (!v) return UsageError{"--frames needs a whole number from 1 to 100000000, not " + quoted(given["--frames"])};
    o.frames = *v;
  }
  for (const auto& [n, out] : {std::pair{"--png", &o.png}, {"--gif", &o.gif}, {"--raw", &o.raw}, {"--palette", &o.palette}})
    if (auto e = fileValue(n, *out)) return *e;
  if (has("--scale")) {
    if (!o.png) return UsageError{"--scale applies only to --png"};
    const auto v = parseWhole(given["--scale"], 1, maxScale);
    if (!v) return UsageError{"--scale needs a whole number from 1 to 8, not " + quoted(given["--scale"])};
    o.scale = static_cast<int>(*v);
  }
  if (has("--aspect")) {
    if (!o.png) return UsageError{"--aspect applies only to --png"};
    o.aspect = true;
  }
  if (has("--fps")) {
    if (!o.gif) return UsageError{"--fps applies only to --gif"};
    const auto v = parseDecimal<double>(given["--fps"]);
    if (!v || *v < 0.01 || *v > maxGifFramesPerSecond)
      return UsageError{"--fps needs a frame rate from 0.01 to 100, not " + quoted(given["--fps"])};
    o.gifDelayCentiseconds = gifDelayForFramesPerSecond(*v);
  }
  if (has("--every")) {
    const auto v = parseWhole(given["--every"], 1, maxFrames);
    if (!v) return UsageError{"--every needs a whole number from 1 to 100000000, not " + quoted(given["--every"])};
    o.every = *v;
  }
  if (has("--outdir")) {
    if (o.every == 0) return UsageError{"--outdir applies only to --every"};
    if (given["--outdir"].empty()) return UsageError{"--outdir needs a folder name"};
    o.outdir = std::string(given["--outdir"]);
  }
  if (!o.png && !o.gif && !o.raw && !o.palette && o.every == 0)
    return UsageError{"nothing to write: give at least one of --png, --gif, --raw, --every, --palette"};

  // Two outputs under one name would overwrite each other.
  std::map<std::string, std::string_view> names;
  for (const auto& [n, file] : {std::pair{"--png", &o.png}, {"--gif", &o.gif}, {"--raw", &o.raw}, {"--palette", &o.palette}}) {
    if (!*file) continue;
    if (const auto [it, fresh] = names.emplace(**file, n); !fresh)
      return UsageError{std::string(it->second) + " and " + n + " both name " + quoted(**file)};
  }
  return o;
}

}  // namespace firedemo::capture
