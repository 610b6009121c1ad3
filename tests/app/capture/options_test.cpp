// The command line: what valid options set, and which problem each bad one names.

#include <gtest/gtest.h>

#include <cmath>

#include "app/capture/capture_options.hpp"
#include "services/input/clock.hpp"

namespace firedemo::capture {
namespace {

// Lets a test write its arguments as one braced list. The tables below hold vectors instead, since
// their rows differ in length, and pass them to parseCaptureOptions directly.
ParseResult parse(std::initializer_list<std::string_view> args) { return parseCaptureOptions(args); }

// For arguments expected to parse. A UsageError is reported with its message as a non-fatal
// failure, and default options come back, so the caller's comparisons still run. An ASSERT macro
// would not compile here, because it returns without a value.
CaptureOptions valid(std::initializer_list<std::string_view> args) {
  const ParseResult r = parse(args);
  if (const auto* e = std::get_if<UsageError>(&r)) ADD_FAILURE() << e->message;
  return std::holds_alternative<CaptureOptions>(r) ? std::get<CaptureOptions>(r) : CaptureOptions{};
}

TEST(CaptureOptions, DefaultsAndValues) {
  const CaptureOptions d = valid({"--raw", "a.raw"});
  EXPECT_FALSE(d.seconds);
  EXPECT_EQ(d.frames, 199);
  // Ten centiseconds a frame is 10 frames a second, the same pace as the video's default rate of
  // 10/1 below.
  EXPECT_EQ(d.gifDelayCentiseconds, 10);
  EXPECT_EQ(d.pngSize, (Enlargement{1, false}));
  // Zero means that no sequence is written. It cannot be asked for by hand, because --every 0 is
  // refused.
  EXPECT_EQ(d.every, 0);
  EXPECT_EQ(d.raw, "a.raw");

  // Mixes the two spellings, --name=value and --name value, in one command line. --aspect takes no
  // value, so the argument after it is read as the next option.
  const CaptureOptions o = valid({"--seconds=43200", "--frames", "7", "--png", "p.png", "--scale=3", "--aspect",
                                  "--gif", "g.gif", "--fps", "30", "--every", "5", "--outdir", "out",
                                  "--palette", "pal"});
  EXPECT_EQ(o.seconds, 43200.0f);
  EXPECT_EQ(o.frames, 7);
  EXPECT_EQ(o.png, "p.png");
  EXPECT_EQ(o.pngSize, (Enlargement{3, true}));
  EXPECT_EQ(o.gif, "g.gif");
  // 100 / 30 is 3.33 centiseconds, which rounds to 3.
  EXPECT_EQ(o.gifDelayCentiseconds, 3);
  EXPECT_EQ(o.every, 5);
  EXPECT_EQ(o.outdir, "out");
  EXPECT_EQ(o.palette, "pal");

  // The video: 960 x 720 at the demo's pace unless told; --scale and --aspect
  // size the PNG and the video alike.
  const CaptureOptions v = valid({"--video", "v.WEBM"});
  // The name is kept as typed; only the search for the format ignores the case of the ending.
  EXPECT_EQ(v.video, "v.WEBM");
  EXPECT_EQ(v.videoFormat, VideoFormat::webm);
  // With neither --scale nor --aspect, three times 320 x 200 is 960 x 600, and the aspect flag
  // stretches the height to 720.
  EXPECT_EQ(v.videoSize, (Enlargement{3, true}));
  EXPECT_EQ(v.videoRate, (FrameRate{10, 1}));
  // Giving either size option replaces the video's whole default, not just its own half: --scale 2
  // gives {2, false}, and --aspect alone further down gives {1, true}.
  const CaptureOptions both = valid({"--png", "p.png", "--video", "v.mkv", "--scale", "2", "--fps", "12.5"});
  EXPECT_EQ(both.videoFormat, VideoFormat::mkv);
  EXPECT_EQ(both.videoSize, (Enlargement{2, false}));
  EXPECT_EQ(both.pngSize, (Enlargement{2, false}));
  // The rate is an exact fraction in lowest terms: 12.5 is 1250/100, or 25/2. The GIF delay
  // follows from the same option, 100 / 12.5 = 8, though no GIF is asked for.
  EXPECT_EQ(both.videoRate, (FrameRate{25, 2}));
  EXPECT_EQ(both.gifDelayCentiseconds, 8);
  EXPECT_EQ(valid({"--video", "v.mp4", "--aspect"}).videoSize, (Enlargement{1, true}));
  // 29.975 is 2997.5 hundredths, which rounds up to 2998; 2998/100 reduces to 1499/50.
  EXPECT_EQ(valid({"--video", "v.mp4", "--fps", "29.975"}).videoRate, (FrameRate{1499, 50}));  // 29.98

  EXPECT_EQ(valid({"--every", "2"}).outdir, ".");  // --every alone writes into the current folder
  // The forms of the --every files follow --png and --raw; raw without either.
  const struct {
    std::vector<std::string_view> args;
    // The expected everyPng and everyRaw. Both are false in the last row, where --png and --raw
    // are given without --every.
    bool png, raw;
  } forms[] = {
      {{"--every", "2"}, false, true},
      {{"--every", "2", "--gif", "g.gif"}, false, true},
      {{"--every", "2", "--png", "p.png"}, true, false},
      {{"--every", "2", "--raw", "r.raw"}, false, true},
      {{"--every", "2", "--png", "p.png", "--raw", "r.raw"}, true, true},
      {{"--png", "p.png", "--raw", "r.raw"}, false, false},
  };
  for (const auto& f : forms) {
    const ParseResult r = parseCaptureOptions(f.args);
    // Ends the test here on a refused row, since std::get below would throw on it.
    ASSERT_TRUE(std::holds_alternative<CaptureOptions>(r)) << f.args.size() << " arguments";
    const auto& e = std::get<CaptureOptions>(r);
    EXPECT_EQ(e.everyPng, f.png) << e.every << (e.png ? " --png" : "") << (e.raw ? " --raw" : "");
    EXPECT_EQ(e.everyRaw, f.raw) << e.every << (e.png ? " --png" : "") << (e.raw ? " --raw" : "");
  }
  // Help and version are results of their own and win over a complete, valid option before them.
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--raw", "a", "--help"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"--raw", "a", "--version"})));
}

TEST(CaptureOptions, SecondsAreTakenToTheHundredthAsTheClockReadsThem) {
  EXPECT_EQ(parseSecondsSinceMidnight("0"), 0.0f);
  EXPECT_EQ(parseSecondsSinceMidnight("0.1"), 0.1f);
  EXPECT_EQ(parseSecondsSinceMidnight(".5"), 0.5f);
  // Floats of this size lie 1/128 apart, a little less than a hundredth, so neighbouring
  // hundredths stay distinct up to the end of the day.
  EXPECT_EQ(parseSecondsSinceMidnight("86399.99"), 86399.99f);
  // More digits round to the hundredth, halves up: the same time as the clock form.
  EXPECT_EQ(parseSecondsSinceMidnight("12.001"), 12.0f);
  EXPECT_EQ(parseSecondsSinceMidnight("12.005"), parseSecondsSinceMidnight("00:00:12.01"));
  // This lies just above the midpoint between 1 and the next float, so converting the text
  // directly would give that next float. Rounding to 100 hundredths first gives exactly 1.
  EXPECT_EQ(parseSecondsSinceMidnight("1.000000059604644775390625000001"), 1.0f);
  // Rounds down to the day's last hundredth. 86399.995, among the bad ones below, would round up
  // to 86400, which is out of range.
  EXPECT_EQ(parseSecondsSinceMidnight("86399.994"), 86399.99f);
  EXPECT_EQ(parseSecondsSinceMidnight("43200.5"), secondsFromTimeOfDay(12, 0, 0, 50));
  // The clock form is converted exactly as the system clock's reading is.
  EXPECT_EQ(parseSecondsSinceMidnight("12:00:00"), 43200.0f);
  // The hour may have one digit, but minutes and seconds need two: 12:0:00 is refused below.
  EXPECT_EQ(parseSecondsSinceMidnight("7:05:09"), secondsFromTimeOfDay(7, 5, 9, 0));
  EXPECT_EQ(parseSecondsSinceMidnight("23:59:59.99"), secondsFromTimeOfDay(23, 59, 59, 99));
  // The clock form needs all three fields, and its fraction, if present, is a dot and exactly two
  // digits. So .5 and .123 are refused there, while plain seconds accept both lengths and round.
  for (const char* bad : {"", "-1", "+5", "1e3", "86400", "99999", "nan", "inf", "1.2.3", ".", "12:00", "86399.995",
                          "24:00:00", "12:60:00", "12:00:60", "12:0:00", "123:00:00", "12:00:00.5",
                          "12:00:00.123", "12:00:00,50", " 12"})
    EXPECT_FALSE(parseSecondsSinceMidnight(bad)) << bad;
}

TEST(CaptureOptions, GifDelayIsTheNearestCentisecond) {
  const struct {
    double fps;
    // The expected delay is 100 / fps, halves up: 15 gives 6.67 and so 7, 40 gives 2.5 and so 3.
    // The ends of the --fps range, 0.01 and 100, give 10000 and 1, so a delay is never zero and
    // fits the 16 bits GIF has for it.
    int delay;
  } cases[] = {{10, 10}, {100, 1}, {30, 3}, {15, 7}, {40, 3}, {0.01, 10000}, {24, 4}, {50, 2}, {60, 2}};
  for (const auto& c : cases) EXPECT_EQ(gifDelayForFramesPerSecond(c.fps), c.delay) << c.fps;
}

TEST(CaptureOptions, HundredthsRoundHalvesUp) {
  const std::pair<const char*, std::optional<long>> cases[] = {
      {"10", 1000}, {"0.01", 1}, {".5", 50}, {"12.345", 1235}, {"12.3449999", 1234}, {"0.004", 0},
      {"100", 10000}, {"100.004", 10000}, {"100.005", std::nullopt}, {"1e2", std::nullopt}, {"-1", std::nullopt},
      {"", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  // The limit is itself in hundredths, 100.00 here, and applies after rounding: 100.004 becomes
  // 10000 and passes, 100.005 becomes 10001 and gives nothing. Too small a value is not an error
  // at this level: 0.004 gives 0, and --fps sets its own lower bound.
  for (const auto& [text, hundredths] : cases) EXPECT_EQ(parseHundredths(text, 10'000), hundredths) << text;
}

TEST(CaptureOptions, EachProblemIsNamed) {
  const struct {
    std::vector<std::string_view> args;
    // Compared whole, not by a part, so a change to an option's wording or range has to be made
    // here too.
    const char* message;
  } cases[] = {
      {{}, "nothing to write: give at least one of --png, --gif, --video, --raw, --every, --palette"},
      {{"--frames", "5"}, "nothing to write: give at least one of --png, --gif, --video, --raw, --every, --palette"},
      {{"--bogus", "--raw", "a"}, "unknown option '--bogus'"},
      {{"-h"}, "unexpected argument '-h'"},
      {{"--raw", "a", "b"}, "unexpected argument 'b'"},
      {{"--raw"}, "--raw needs a value"},
      {{"--raw="}, "--raw needs a file name"},
      {{"--raw", "a", "--raw", "b"}, "--raw is given more than once"},
      {{"--png", "a", "--gif", "a"}, "--png and --gif both name 'a'"},
      {{"--raw", "a", "--palette", "a"}, "--raw and --palette both name 'a'"},
      {{"--aspect=yes", "--png", "a"}, "--aspect takes no value"},
      {{"--frames", "0", "--raw", "a"}, "--frames needs a whole number from 1 to 100000000, not '0'"},
      {{"--frames", "-3", "--raw", "a"}, "--frames needs a whole number from 1 to 100000000, not '-3'"},
      {{"--frames", "2.5", "--raw", "a"}, "--frames needs a whole number from 1 to 100000000, not '2.5'"},
      {{"--frames", "100000001", "--raw", "a"}, "--frames needs a whole number from 1 to 100000000, not '100000001'"},
      {{"--seconds", "noon", "--raw", "a"},
       "--seconds needs seconds since midnight (0 to 86399.99) or HH:MM:SS[.cc], not 'noon'"},
      {{"--png", "a", "--scale", "9"}, "--scale needs a whole number from 1 to 8, not '9'"},
      {{"--png", "a", "--scale", "0"}, "--scale needs a whole number from 1 to 8, not '0'"},
      {{"--raw", "a", "--scale", "2"}, "--scale applies only to --png and --video"},
      {{"--gif", "a", "--aspect"}, "--aspect applies only to --png and --video"},
      {{"--video", "a.mp4", "--scale", "9"}, "--scale needs a whole number from 1 to 8, not '9'"},
      {{"--video", "a.avi"}, "--video needs a name ending in .mp4, .webm or .mkv, not 'a.avi'"},
      {{"--video", "mp4"}, "--video needs a name ending in .mp4, .webm or .mkv, not 'mp4'"},
      {{"--video="}, "--video needs a file name"},
      {{"--video", "a.mp4", "--gif", "a.mp4"}, "--gif and --video both name 'a.mp4'"},
      {{"--video", "a.mkv", "--fps", "0.001"}, "--fps needs a frame rate from 0.01 to 100, not '0.001'"},
      {{"--gif", "a", "--fps", "0"}, "--fps needs a frame rate from 0.01 to 100, not '0'"},
      {{"--gif", "a", "--fps", "101"}, "--fps needs a frame rate from 0.01 to 100, not '101'"},
      {{"--png", "a", "--fps", "10"}, "--fps applies only to --gif and --video"},
      {{"--every", "0"}, "--every needs a whole number from 1 to 100000000, not '0'"},
      {{"--raw", "a", "--outdir", "d"}, "--outdir applies only to --every"},
      {{"--every", "1", "--outdir="}, "--outdir needs a folder name"},
  };
  for (const auto& c : cases) {
    const ParseResult r = parseCaptureOptions(c.args);
    const auto* e = std::get_if<UsageError>(&r);
    // Stops at the first row that parses, because the next line dereferences e. A wrong message
    // only records a failure, and the remaining rows still run.
    ASSERT_NE(e, nullptr) << c.message;
    EXPECT_EQ(e->message, c.message);
  }
  // An argument of any size is quoted by its start and its length.
  const std::string huge(100'000, 'x');
  const ParseResult r = parseCaptureOptions({"--seconds", huge, "--raw", "a"});
  ASSERT_TRUE(std::holds_alternative<UsageError>(r));
  // The quote keeps the first 64 bytes and gives the full length, so the message stays short
  // whatever is passed in.
  EXPECT_EQ(std::get<UsageError>(r).message,
            "--seconds needs seconds since midnight (0 to 86399.99) or HH:MM:SS[.cc], not '" +
                std::string(64, 'x') + "... (100000 bytes)'");
}

TEST(CaptureOptions, UsageIsOneLineAndOpensTheHelp) {
  EXPECT_EQ(usageLine().find('\n'), std::string_view::npos);
  // The added newline shows that the usage is the help's entire first line, not just the start of
  // a longer one.
  EXPECT_TRUE(helpText().starts_with(std::string(usageLine()) + "\n"));
  // The two spaces searched for before each name match an indented entry, not a mention after a
  // single space. A new option needs its name added to this list to be checked.
  for (const char* option : {"--seconds", "--frames", "--png", "--scale", "--aspect", "--gif", "--video", "--fps",
                             "--raw", "--every", "--outdir", "--palette", "--help", "--version"})
    EXPECT_NE(helpText().find(std::string("  ") + option), std::string_view::npos) << option;
}

}  // namespace
}  // namespace firedemo::capture
