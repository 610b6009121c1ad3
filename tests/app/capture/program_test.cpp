// The firedemo-capture program as a user runs it.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "app/capture/capture.hpp"
#include "app/capture/atomic_file.hpp"
#include "app/capture/capture_options.hpp"
#include "app/capture/raw_writer.hpp"
#include "services/screen/palette.hpp"
#include "tests/app/capture/decoders.hpp"
#include "tests/app/capture/scratch.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/pseudo_terminal.hpp"

namespace firedemo::capture {
namespace {

using testing::decodeGif;
using testing::decodePng;
using testing::decodeVideo;
using testing::readBytes;
using testing::ScratchFolder;
using Names = std::set<std::string>;

struct Outcome {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

// Starts the program in `cwd` with standard output and error going to files
// beside it; with a size limit, larger writes fail (SIGXFSZ, EFBIG).
// `inChild` runs in the child last before the program starts.
pid_t start(const std::vector<std::string>& args, const std::string& cwd, const std::string& capture,
            long fileSizeLimit = -1, const std::function<void()>& inChild = {},
            const std::string& program = FIREDEMO_CAPTURE_PATH) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(cwd.c_str()) != 0) _exit(127);
  const int out = open((capture + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open((capture + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, 1);
  dup2(err, 2);
  const rlimit noCore{0, 0};  // the signals that dump core leave none in the folder
  setrlimit(RLIMIT_CORE, &noCore);
  if (fileSizeLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (inChild) inChild();
  execv(argv[0], argv.data());
  _exit(127);
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string text(const std::string& path) {
  const auto b = readBytes(path);
  return {b.begin(), b.end()};
}

class Program : public ::testing::Test {
 protected:
  // Runs in the scratch folder `work`; the program's output goes to `logs`.
  Outcome run(const std::vector<std::string>& args, long fileSizeLimit = -1,
              const std::string& program = FIREDEMO_CAPTURE_PATH) {
    const std::string capture = logs / "run";
    const int status = waitFor(start(args, work.path().string(), capture, fileSizeLimit, {}, program));
    return {status, text(capture + ".out"), text(capture + ".err")};
  }
  std::vector<std::uint8_t> file(const std::string& name) { return readBytes(work / name); }

  ScratchFolder work, logs;
};

TEST_F(Program, BadCommandLinesExitTwoWithTheProblemAndTheUsage) {
  const struct {
    std::vector<std::string> args;
    const char* problem;
  } cases[] = {
      {{}, "nothing to write"},
      {{"--frames", "0", "--png", "a.png"}, "--frames"},
      {{"--frames", "ten", "--raw", "a.raw"}, "--frames"},
      {{"--seconds", "25:00:00", "--raw", "a.raw"}, "--seconds"},
      {{"--seconds"}, "--seconds needs a value"},
      {{"--png", "a.png", "--scale", "9"}, "--scale"},
      {{"--gif", "a.gif", "--fps", "0"}, "--fps"},
      {{"--colour", "--raw", "a.raw"}, "unknown option '--colour'"},
      {{"--raw", "a.raw", "extra"}, "unexpected argument 'extra'"},
      {{"--png", "a.png", "--gif", "a.png"}, "both name 'a.png'"},
      {{"--video", "a.avi"}, "--video needs a name ending in .mp4, .webm or .mkv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    const auto firstEnd = o.err.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    EXPECT_TRUE(o.err.starts_with("firedemo-capture: ")) << o.err;
    EXPECT_NE(o.err.substr(0, firstEnd).find(c.problem), std::string::npos) << o.err;
    EXPECT_EQ(o.err.substr(firstEnd + 1), std::string(usageLine()) + "\n");
    EXPECT_EQ(work.names(), Names{});  // nothing was started
  }
}

// Two names for one file: refused before anything is written.
TEST_F(Program, OneFileNamedTwiceIsABadCommandLine) {
  std::filesystem::create_directory(work.path() / "sub");
  writeFileAtomically(work / "old.raw", std::vector<std::uint8_t>{1});
  std::filesystem::create_hard_link(work.path() / "old.raw", work.path() / "hard.raw");
  std::filesystem::create_symlink("a.png", work.path() / "link.mp4");
  const auto before = work.names();
  const struct {
    std::vector<std::string> args;
    const char* problem;
  } cases[] = {
      {{"--png", "a.png", "--gif", "./a.png"}, "--png and --gif name the same file: 'a.png' and './a.png'"},
      {{"--png", "sub/x.png", "--raw", "sub/../sub/x.png"}, "--png and --raw name the same file"},
      {{"--video", "link.mp4", "--png", "a.png"}, "--png and --video name the same file: 'a.png' and 'link.mp4'"},
      {{"--raw", "old.raw", "--palette", "hard.raw"}, "--raw and --palette name the same file"},
      {{"--raw", "sub/frame_00004.raw", "--every", "2", "--outdir", "sub", "--frames", "4"},
       "--raw and --every name the same file: 'sub/frame_00004.raw'"},
      {{"--png", "sub/frame_00004.png", "--every", "2", "--outdir", "sub", "--frames", "4"},
       "--png and --every name the same file: 'sub/frame_00004.png'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.err.starts_with(std::string("firedemo-capture: ") + c.problem)) << o.err;
    EXPECT_TRUE(o.err.ends_with(std::string(usageLine()) + "\n")) << o.err;
    EXPECT_EQ(work.names(), before);
    EXPECT_TRUE(std::filesystem::is_empty(work.path() / "sub"));
  }
  // Not the same file: a frame number the run never reaches, or one --every skips.
  EXPECT_EQ(run({"--raw", "sub/frame_00003.raw", "--every", "2", "--outdir", "sub", "--frames", "4"}).status, 0);
  // Nor a raw frame's name where --every writes only PNGs.
  EXPECT_EQ(run({"--png", "sub/frame_00002.raw", "--every", "2", "--outdir", "sub", "--frames", "4"}).status, 0);
}

// Names that are not regular files are written straight to and left as they
// are; a link is followed.
TEST_F(Program, OutputsThatAreNotRegularFilesAreWrittenStraight) {
  const bool devices = ::mknod((work / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                       ::mknod((work / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  ASSERT_EQ(::mkfifo((work / "fifo").c_str(), 0666), 0);
  std::filesystem::create_symlink("/proc/self/fd/1", work.path() / "stdout");
  const auto kinds = [&] {
    std::map<std::string, std::filesystem::file_type> out;
    for (const auto& e : std::filesystem::directory_iterator(work.path())) out[e.path().filename()] = e.symlink_status().type();
    return out;
  };
  const auto before = kinds();

  // A link to standard output: the PNG goes there.
  Outcome o = run({"--seconds", "43200", "--frames", "3", "--png", "stdout", "--raw", "stdout.raw"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(decodePng(std::vector<std::uint8_t>(o.out.begin(), o.out.end())).indices, file("stdout.raw"));
  std::filesystem::remove(work.path() / "stdout.raw");

  const std::string mp4NeedsAFile =
      "an MP4 file needs a regular file, which it can seek in; .webm and .mkv can go into a pipe or a device\n";
  // A FIFO: a Matroska video streams into it; an MP4, which needs to seek, is refused.
  for (const char* name : {"fifo.mkv", "fifo.mp4"}) {
    std::filesystem::create_symlink("fifo", work.path() / name);
    std::vector<std::uint8_t> received;
    std::thread reader([&] { received = readBytes(work / "fifo"); });
    o = run({"--seconds", "43200", "--frames", "3", "--video", name});
    reader.join();
    std::filesystem::remove(work.path() / name);
    if (std::string(name) == "fifo.mkv") {
      EXPECT_EQ(o.status, 0) << o.err;
      ASSERT_GT(received.size(), 4u);
      EXPECT_EQ(std::vector<std::uint8_t>(received.begin(), received.begin() + 4),
                (std::vector<std::uint8_t>{0x1a, 0x45, 0xdf, 0xa3}));  // an EBML header
    } else {
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.err, "firedemo-capture: cannot write fifo.mp4: " + mp4NeedsAFile);
    }
  }
  if (devices) {
    EXPECT_EQ(run({"--frames", "3", "--gif", "null", "--png", "full.png"}).status, 0);
    // A device takes a WebM as a pipe does; an MP4, whose index is read
    // back and moved to the front, is refused as for a pipe.
    std::filesystem::create_symlink("null", work.path() / "null.webm");
    std::filesystem::create_symlink("null", work.path() / "null.mp4");
    EXPECT_EQ(run({"--frames", "3", "--video", "null.webm"}).status, 0);
    o = run({"--frames", "3", "--video", "null.mp4"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "firedemo-capture: cannot write null.mp4: " + mp4NeedsAFile);
    std::filesystem::remove(work.path() / "null.webm");
    std::filesystem::remove(work.path() / "null.mp4");
    std::filesystem::remove(work.path() / "full.png");
    o = run({"--frames", "3", "--png", "full"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, std::string("firedemo-capture: cannot write full: ") + std::strerror(ENOSPC) + "\n");
    // The help too is one line and status 1 when it cannot be written.
    const pid_t pid = fork();
    if (pid == 0) {
      const int full = open((work / "full").c_str(), O_WRONLY);
      const int err = open((logs / "help.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(full, 1);
      dup2(err, 2);
      execl(FIREDEMO_CAPTURE_PATH, FIREDEMO_CAPTURE_PATH, "--help", static_cast<char*>(nullptr));
      _exit(127);
    }
    EXPECT_EQ(waitFor(pid), 1);
    EXPECT_EQ(text(logs / "help.err"),
              std::string("firedemo-capture: cannot write to standard output: ") + std::strerror(ENOSPC) + "\n");
  }
  EXPECT_EQ(kinds(), before);
  if (!devices) GTEST_SKIP() << "no device nodes here (mknod needs root): the devices were not tried";
}

TEST_F(Program, HelpGoesToStandardOutput) {
  const Outcome o = run({"--png", "a.png", "--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, helpText());
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(work.names(), Names{});
}

TEST_F(Program, VersionIsTheProjectsOne) {
  const Outcome o = run({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "firedemo-capture " FIREDEMO_VERSION "\n");
  EXPECT_EQ(o.err, "");
}

// A closed standard output is opened on /dev/null first, as firedemo does:
// the help and the version go there, and the status is 0.
TEST_F(Program, HelpAndVersionToAClosedStandardOutput) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const pid_t pid = start({option}, work.path().string(), logs / "closed", -1, [] { close(1); });
    EXPECT_EQ(waitFor(pid), 0);
    EXPECT_EQ(text(logs / "closed.err"), "");
  }
}

// Every kind of output from one run: they agree with each other, and a second
// run gives the same bytes.
TEST_F(Program, OutputsAgreeAndRepeatByteForByte) {
  const std::vector<std::string> args{"--seconds", "43200", "--frames", "200", "--raw", "a.raw", "--png",
                                      "a.png", "--gif", "a.gif", "--palette", "a.pal"};
  const Outcome first = run(args);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");  // no progress line: standard error is not a terminal
  EXPECT_EQ(work.names(), (Names{"a.gif", "a.pal", "a.png", "a.raw"}));

  const auto raw = file("a.raw");
  ASSERT_EQ(raw.size(), 64000u);
  const auto pal = file("a.pal");
  const auto expectedPal = paletteBytes(defaultPalette());
  EXPECT_TRUE(std::equal(pal.begin(), pal.end(), expectedPal.begin(), expectedPal.end()));
  const auto wide = widenPalette(defaultPalette());
  const std::vector<Rgb8> widened(wide.begin(), wide.end());

  const auto png = decodePng(file("a.png"));
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 200);
  EXPECT_EQ(png.palette, widened);
  EXPECT_EQ(png.indices, raw);

  const auto gif = decodeGif(file("a.gif"));
  EXPECT_EQ(gif.palette, widened);
  ASSERT_EQ(gif.canvases.size(), 200u);
  EXPECT_EQ(gif.canvases.back(), raw);
  EXPECT_EQ(gif.delays.front(), 10);  // the demo's default pace

  std::map<std::string, std::vector<std::uint8_t>> before;
  for (const auto& n : work.names()) before[n] = file(n);
  const Outcome second = run(args);
  ASSERT_EQ(second.status, 0) << second.err;
  for (const auto& [n, bytes] : before) EXPECT_TRUE(file(n) == bytes) << n << " differs on the second run";

  // The clock form of the same time seeds the same run.
  ASSERT_EQ(run({"--seconds", "12:00:00.00", "--frames", "200", "--raw", "b.raw"}).status, 0);
  EXPECT_EQ(file("b.raw"), raw);
  ASSERT_EQ(run({"--seconds", "12:00:01", "--frames", "200", "--raw", "c.raw"}).status, 0);
  EXPECT_NE(file("c.raw"), raw);
}

// The picture a screen shows, as 8-bit RGB through the default palette.
std::vector<std::uint8_t> rgbOf(const std::vector<std::uint8_t>& indices) {
  const auto colours = widenPalette(defaultPalette());
  std::vector<std::uint8_t> rgb;
  for (const std::uint8_t i : indices) rgb.insert(rgb.end(), {colours[i].red, colours[i].green, colours[i].blue});
  return rgb;
}

TEST_F(Program, VideoBesideTheOtherOutputsShowsTheSameFrames) {
  ASSERT_EQ(run({"--seconds", "43200", "--frames", "6", "--video", "a.mkv", "--scale", "1", "--gif", "a.gif", "--png",
                 "a.png", "--raw", "a.raw"})
                .status,
            0);
  EXPECT_EQ(work.names(), (Names{"a.gif", "a.mkv", "a.png", "a.raw"}));
  const auto gif = decodeGif(file("a.gif"));
  const auto video = decodeVideo(work / "a.mkv");
  EXPECT_EQ(video.width, 320);
  EXPECT_EQ(video.height, 200);  // --scale alone: square pixels
  ASSERT_EQ(video.frames.size(), 6u);
  ASSERT_EQ(gif.canvases.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(video.frames[i] == rgbOf(gif.canvases[i])) << "frame " << i + 1;
  EXPECT_EQ(file("a.raw"), gif.canvases.back());
  EXPECT_EQ(decodePng(file("a.png")).indices, gif.canvases.back());
}

// One message cycle at the default size, as shared on the web: what the
// options say, and a browser plays it.
TEST_F(Program, DefaultVideoIsOneCycleThatABrowserPlays) {
  const Outcome o = run({"--seconds", "12:00:00", "--video", "cycle.mp4"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const auto video = decodeVideo(work / "cycle.mp4", false);
  EXPECT_EQ(video.codec, "h264");
  EXPECT_EQ(video.pixelFormat, "yuv420p");
  EXPECT_EQ(video.width, 960);
  EXPECT_EQ(video.height, 720);
  EXPECT_EQ(video.frameCount, 199);
  EXPECT_EQ(video.rateNumerator, 10);
  EXPECT_EQ(video.rateDenominator, 1);
  EXPECT_NEAR(video.seconds, 19.9, 0.001);

  if (std::system("command -v chromium > /dev/null 2>&1") != 0) {
    // The test command installs it: there, its absence is a failure.
    const char* required = std::getenv("FIREDEMO_REQUIRE_TOOLS");
    ASSERT_FALSE(required && std::string(required) == "1") << "chromium is not installed (tools/install-deps web)";
    GTEST_SKIP() << "no chromium: playback not tried";
  }
  const std::string played = logs / "played";
  const std::string command = std::string("python3 ") + FIREDEMO_PLAY_SCRIPT + " " + (work / "cycle.mp4") + " > " + played;
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(text(played), "played 960x720 19.9 s\n");
}

// The frames follow from integer and exactly rounded IEEE arithmetic alone,
// so every compiler and machine must give the same picture: web.determinism
// (tests/app/web/determinism.mjs) holds this program's frames, compiled by GCC
// for this machine, to those of the page's module, compiled by Clang to
// WebAssembly, byte for byte, noon's 200th among them.

TEST_F(Program, EveryKthFrameGoesToTheOutputFolder) {
  ASSERT_EQ(run({"--seconds", "100", "--frames", "9", "--gif", "all.gif", "--every", "3", "--outdir", "out/raw",
                 "--raw", "last.raw"})
                .status,
            0);
  const ScratchFolder& w = work;
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(w.path() / "out/raw")) names.insert(e.path().filename());
  EXPECT_EQ(names, (Names{"frame_00003.raw", "frame_00006.raw", "frame_00009.raw"}));
  const auto gif = decodeGif(file("all.gif"));
  ASSERT_EQ(gif.canvases.size(), 9u);
  for (const int n : {3, 6, 9}) EXPECT_EQ(file("out/raw/" + frameFileName(n)), gif.canvases[n - 1]) << n;
  EXPECT_EQ(file("last.raw"), gif.canvases[8]);

  // Without --outdir they go into the current folder.
  ASSERT_EQ(run({"--seconds", "100", "--frames", "2", "--every", "2"}).status, 0);
  EXPECT_EQ(file("frame_00002.raw"), gif.canvases[1]);
}

// With --png, --every writes numbered PNGs at the PNG's size, raw files only
// when --raw asks for them too.
TEST_F(Program, EveryKthFrameAsAPngSequence) {
  ASSERT_EQ(run({"--seconds", "100", "--frames", "9", "--gif", "all.gif", "--png", "last.png", "--scale", "2",
                 "--every", "3", "--outdir", "seq"})
                .status,
            0);
  const ScratchFolder& w = work;
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(w.path() / "seq")) names.insert(e.path().filename());
  EXPECT_EQ(names, (Names{"frame_00003.png", "frame_00006.png", "frame_00009.png"}));
  const auto gif = decodeGif(file("all.gif"));
  ASSERT_EQ(gif.canvases.size(), 9u);
  for (const int n : {3, 6, 9}) {
    const auto png = decodePng(file("seq/" + frameFileName(n, "png")));
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    ASSERT_EQ(png.palette, gif.palette);
    // Each screen pixel as a 2 x 2 block.
    std::vector<std::uint8_t> screen(Screen::pixelCount);
    for (int y = 0; y < Screen::height; ++y)
      for (int x = 0; x < Screen::width; ++x) screen[y * Screen::width + x] = png.indices[(2 * y + 1) * 640 + 2 * x + 1];
    EXPECT_EQ(screen, gif.canvases[n - 1]) << n;
  }
  EXPECT_EQ(file("last.png"), file("seq/frame_00009.png"));

  ASSERT_EQ(run({"--seconds", "100", "--frames", "2", "--png", "last.png", "--raw", "last.raw", "--every", "2",
                 "--outdir", "both"})
                .status,
            0);
  names.clear();
  for (const auto& e : std::filesystem::directory_iterator(w.path() / "both")) names.insert(e.path().filename());
  EXPECT_EQ(names, (Names{"frame_00002.png", "frame_00002.raw"}));
  EXPECT_EQ(file("both/frame_00002.raw"), gif.canvases[1]);
}

TEST_F(Program, UnwritableOutputExitsOneNamingTheFileAndLeavesNoFile) {
  Outcome o = run({"--frames", "3", "--png", "missing/a.png"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, std::string("firedemo-capture: cannot write missing/a.png: ") + std::strerror(ENOENT) + "\n");

  // Writes that fail part way (the file size limit stands in for a full disk).
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--frames", "30", "--gif", "a.gif"},
                                              std::vector<std::string>{"--frames", "3", "--raw", "a.raw"},
                                              std::vector<std::string>{"--frames", "3", "--video", "a.mkv"},
                                              std::vector<std::string>{"--frames", "30", "--video", "a.mp4"}}) {
    o = run(args, 20'000);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "firedemo-capture: cannot write " + args[3] + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(work.names(), Names{});
  }
  o = run({"--frames", "3", "--every", "1", "--outdir", "d"}, 20'000);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "firedemo-capture: cannot write d/frame_00001.raw: " + std::string(std::strerror(EFBIG)) + "\n");
  EXPECT_EQ(work.names(), Names{"d"});
  EXPECT_TRUE(std::filesystem::is_empty(work.path() / "d"));
}

// Runs the program in `cwd` with standard error on a pseudo-terminal of
// `columns` and collects what it writes there (standard output goes to the
// file `out`). With `until`, sends SIGTERM once that text has appeared and
// records how long it took to appear.
struct TerminalRun {
  int status = -1;
  std::string err;
  std::chrono::duration<double> untilSeen{};
};

TerminalRun runOnTerminal(const std::vector<std::string>& args, const std::string& cwd, const std::string& out,
                          const std::string& until = "", unsigned short columns = 80) {
  firedemo::testing::PseudoTerminal terminal(columns, 24);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(terminal.master());
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(output, 1);
    dup2(terminal.slave(), 2);
    std::vector<char*> argv{const_cast<char*>(FIREDEMO_CAPTURE_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  terminal.closeSlave();
  TerminalRun result;
  bool stopped = until.empty();
  const auto deadline = started + std::chrono::seconds(30);
  for (;;) {
    pollfd p{terminal.master(), POLLIN, 0};
    if (poll(&p, 1, 100) < 0 || std::chrono::steady_clock::now() > deadline) break;
    if (p.revents != 0) {
      char buffer[4096];
      const ssize_t n = read(terminal.master(), buffer, sizeof buffer);
      if (n <= 0) break;  // EIO: the program and its terminal are gone
      result.err.append(buffer, static_cast<std::size_t>(n));
    }
    if (!stopped && result.err.find(until) != std::string::npos) {
      result.untilSeen = std::chrono::steady_clock::now() - started;
      kill(pid, SIGTERM);
      stopped = true;
    }
  }
  if (!stopped) kill(pid, SIGKILL);
  result.status = waitFor(pid);
  return result;
}

TEST_F(Program, ProgressLineOnATerminalOnlyOnceTheRunTakesASecond) {
  const TerminalRun brief = runOnTerminal({"--seconds", "0", "--frames", "3", "--raw", "a.raw"}, work.path(), logs / "out");
  EXPECT_EQ(brief.status, 0);
  EXPECT_EQ(brief.err, "");

  // Each update rewrites the line and fits the terminal's width, so it never wraps.
  const struct {
    unsigned short columns;
    const char* form;  // how every update starts
  } widths[] = {{80, "firedemo-capture: frame "}, {30, "frame "}, {12, ""}, {2, ""}};
  for (const auto& w : widths) {
    SCOPED_TRACE(::testing::Message() << w.columns << " columns");
    const TerminalRun longRun = runOnTerminal({"--seconds", "0", "--frames", "100000000", "--raw", "b.raw"},
                                              work.path(), logs / "out", "\033[K", w.columns);
    EXPECT_EQ(longRun.status, 128 + SIGTERM);
    EXPECT_GE(longRun.untilSeen.count(), 1.0);
    ASSERT_TRUE(longRun.err.ends_with("\033[K\r\033[K")) << longRun.err;  // erased on the way out
    const std::string shown = longRun.err.substr(0, longRun.err.size() - 4);
    for (std::size_t at = 0; at < shown.size();) {
      ASSERT_EQ(shown[at], '\r') << shown;
      const std::size_t end = shown.find("\033[K", at);
      ASSERT_NE(end, std::string::npos) << shown;
      const std::string update = shown.substr(at + 1, end - at - 1);
      EXPECT_LE(update.size(), w.columns - 1u) << update;
      EXPECT_TRUE(update.starts_with(w.form)) << update;
      at = end + 3;
    }
  }
  EXPECT_EQ(work.names(), Names{"a.raw"});
  EXPECT_EQ(progressLine(1234, 100000000, 80), "firedemo-capture: frame 1234 of 100000000");
  EXPECT_EQ(progressLine(1234, 100000000, 20), "1234 of 100000000");
  EXPECT_EQ(progressLine(1234, 100000000, 15), "1234/100000000");
  EXPECT_EQ(progressLine(1234, 100000000, 6), "1234/");
  EXPECT_EQ(progressLine(1234, 100000000, 1), "");
}

// Signals from outside whose default action ends the process: the stop
// signals at a frame's end, the others at once.
TEST_F(Program, ASignalThatEndsTheRunRemovesTheTemporaryFilesFirst) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ,
                           SIGVTALRM, SIGPROF, SIGSEGV, SIGTRAP, SIGSYS, SIGRTMIN + 1}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t pid = start({"--frames", "100000000", "--gif", "long.gif", "--png", "long.png", "--video", "long.webm"},
                            work.path().string(), logs / "run");
    // Wait until the run has created its temporary files.
    for (int i = 0; i < 1000 && work.names().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(work.names().size(), 3u);
    kill(pid, signal);
    EXPECT_EQ(waitFor(pid), 128 + signal);
    EXPECT_EQ(work.names(), Names{});
  }
}

// SIGKILL leaves the temporary files; the next run to those names removes
// them, and those of the sequence files it writes, and no others.
TEST_F(Program, TheNextRunRemovesWhatAKilledOneLeft) {
  const std::vector<std::string> args{"--frames", "100000000", "--gif", "a.gif", "--png", "a.png"};
  const pid_t pid = start(args, work.path().string(), logs / "run");
  for (int i = 0; i < 1000 && work.names().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(work.names().size(), 2u);
  kill(pid, SIGKILL);
  EXPECT_EQ(waitFor(pid), 128 + SIGKILL);
  EXPECT_EQ(work.names().size(), 2u);  // left behind
  const std::string killed = std::to_string(pid);
  std::filesystem::create_directory(work.path() / "seq");
  for (const char* frame : {"frame_00002.png", "frame_00003.png", "frame_00004.raw"})
    std::ofstream(work / ("seq/." + std::string(frame) + "." + killed + ".tmp")) << "x";
  ASSERT_EQ(run({"--frames", "4", "--gif", "a.gif", "--png", "a.png", "--every", "2", "--outdir", "seq"}).status, 0);
  EXPECT_EQ(work.names(), (Names{"a.gif", "a.png", "seq"}));
  EXPECT_EQ(ScratchFolder::namesIn(work.path() / "seq"),
            (Names{"frame_00002.png", "frame_00004.png", ".frame_00003.png." + killed + ".tmp",
                   ".frame_00004.raw." + killed + ".tmp"}));
}

// A run in another PID namespace (a container) beside a live run on the
// host, to the same name: the host's temporary file stays, and the host's
// output is whole.
TEST_F(Program, ARunInAnotherPidNamespaceLeavesALiveRunsFile) {
  const auto inNamespace = [] {
    // The program runs as the first process of a new namespace, where the
    // host's process numbers mean nothing.
    if (unshare(CLONE_NEWPID) != 0) _exit(126);
    const pid_t inside = fork();
    if (inside != 0) _exit(inside > 0 ? [&] {
      int status = 0;
      waitpid(inside, &status, 0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }() : 127);
  };
  const pid_t host = start({"--seconds", "0", "--frames", "100000000", "--gif", "shared.gif"}, work.path().string(),
                           logs / "host");
  for (int i = 0; i < 1000 && work.names().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(work.names().size(), 1u);
  const Names hostsFile = work.names();
  const int status = waitFor(start({"--frames", "2", "--png", "shared.gif"}, work.path().string(), logs / "guest", -1,
                                   inNamespace));
  if (status == 126) {
    kill(host, SIGKILL);
    waitFor(host);
    GTEST_SKIP() << "making a PID namespace needs root";
  }
  EXPECT_EQ(status, 0) << text(logs / "guest.err");
  Names expected = hostsFile;
  expected.insert("shared.gif");
  EXPECT_EQ(work.names(), expected);
  kill(host, SIGTERM);
  EXPECT_EQ(waitFor(host), 128 + SIGTERM);
  EXPECT_EQ(work.names(), Names{"shared.gif"});
}

// A FIFO that nobody reads: the write waits until a stop signal cuts it short.
TEST_F(Program, StopSignalEndsAWriteThatWaits) {
  ASSERT_EQ(::mkfifo((work / "fifo").c_str(), 0666), 0);
  const pid_t pid = start({"--frames", "100000000", "--gif", "fifo"}, work.path().string(), logs / "run");
  const int reader = open((work / "fifo").c_str(), O_RDONLY);  // open, and never read
  ASSERT_GE(reader, 0);
  // The pipe fills (too little room left for another write to go in
  // whole), and the writer sleeps: the write waits.
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const auto full = [&] {
    int waiting = 0;
    return ioctl(reader, FIONREAD, &waiting) == 0 && waiting > capacity - PIPE_BUF;
  };
  for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !full() && std::chrono::steady_clock::now() < giveUp;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(full()) << "the pipe did not fill";
  ASSERT_TRUE(firedemo::testing::waitUntilAsleep(pid, std::chrono::seconds(10)));
  const auto sent = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  EXPECT_EQ(waitFor(pid), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(500));
  close(reader);
  EXPECT_EQ(work.names(), Names{"fifo"});
}

// As nohup starts it (SIGHUP ignored) and a shell a background job (SIGINT
// ignored too): those stay ignored, even while a write waits; the run goes
// on and its file is whole.
TEST_F(Program, SignalsIgnoredAtTheStartStayIgnored) {
  ASSERT_EQ(::mkfifo((work / "fifo").c_str(), 0666), 0);
  const pid_t pid = start({"--seconds", "0", "--frames", "199", "--gif", "fifo"}, work.path().string(), logs / "run",
                          -1, [] {
                            signal(SIGHUP, SIG_IGN);
                            signal(SIGINT, SIG_IGN);
                          });
  const int reader = open((work / "fifo").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  // The pipe fills, and the write waits for the reader.
  ASSERT_TRUE(firedemo::testing::waitUntilAsleep(pid, std::chrono::seconds(10)));
  kill(pid, SIGHUP);
  kill(pid, SIGINT);
  std::vector<std::uint8_t> gif;
  std::uint8_t buffer[65536];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) gif.insert(gif.end(), buffer, buffer + n);
  close(reader);
  EXPECT_EQ(waitFor(pid), 0) << text(logs / "run.err");
  EXPECT_EQ(decodeGif(gif).canvases.size(), 199u);
}

// A closed standard descriptor is opened on /dev/null before anything else,
// so neither the signals' pipe nor an output file takes its number.
TEST_F(Program, ClosedStandardDescriptorsAreNotTakenForOutputs) {
  const std::vector<std::string> args{"--seconds", "43200", "--frames", "5", "--raw", "a.raw", "--palette", "a.pal"};
  ASSERT_EQ(run(args).status, 0);
  const auto raw = file("a.raw"), palette = file("a.pal");
  std::filesystem::remove(work.path() / "a.raw");
  std::filesystem::remove(work.path() / "a.pal");
  const pid_t pid = start(args, work.path().string(), logs / "closed", -1, [] {
    close(0);
    close(1);
    close(2);
  });
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_EQ(file("a.raw"), raw);
  EXPECT_EQ(file("a.pal"), palette);
  EXPECT_EQ(work.names(), (Names{"a.raw", "a.pal"}));
}

#if !defined(__SANITIZE_ADDRESS__)
// Out of memory (an address-space limit; AddressSanitizer needs more than
// any such limit allows, so not in that build).
TEST_F(Program, OutOfMemoryIsOneLineAndLeavesNoTemporaryFile) {
  // The address space a run takes with its libraries loaded.
  const pid_t measured = start({"--frames", "100000000", "--raw", "r.raw"}, work.path().string(), logs / "run");
  for (int i = 0; i < 1000 && work.names().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream status("/proc/" + std::to_string(measured) + "/status");
  long kilobytes = 0;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) kilobytes = std::stol(line.substr(7));
  kill(measured, SIGTERM);
  waitFor(measured);
  ASSERT_GT(kilobytes, 0);
  ASSERT_EQ(work.names(), Names{});

  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(work.path().c_str()) != 0) _exit(127);
    const int err = open((logs / "oom.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    // Room to start, not for an 8-times PNG of 4:3 (about 10 MB).
    const auto bytes = static_cast<rlim_t>(kilobytes + 2048) * 1024;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    execl(FIREDEMO_CAPTURE_PATH, FIREDEMO_CAPTURE_PATH, "--frames", "3", "--gif", "m.gif", "--png", "m.png",
          "--scale", "8", "--aspect", static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_EQ(waitFor(pid), 1);
  EXPECT_EQ(text(logs / "oom.err"), "firedemo-capture: out of memory\n");
  EXPECT_EQ(work.names(), Names{});
}
#endif

// The program without its video module (a copy in a folder of its own): a
// video fails with one line that says so and leaves no file; the other
// outputs never need the module.
TEST_F(Program, VideoWithoutTheVideoModuleSaysSoAndTheOtherOutputsNeedNone) {
  ScratchFolder bin;
  const auto copy = bin / "firedemo-capture";
  std::filesystem::copy_file(FIREDEMO_CAPTURE_PATH, copy);
  Outcome o = run({"--frames", "3", "--video", "a.mkv"}, -1, copy);
  EXPECT_EQ(o.status, 1);
  // Where the package puts it, beside the program's folder.
  const std::string said = "firedemo-capture: cannot write a.mkv: video support is not installed: " +
                           bin.path().parent_path().string() + "/lib";
  EXPECT_TRUE(o.err.starts_with(said) && o.err.ends_with("/firedemo/firedemo-video.so is missing\n")) << o.err;
  EXPECT_EQ(work.names(), Names{});
  o = run({"--seconds", "43200", "--frames", "3", "--png", "a.png", "--gif", "a.gif", "--raw", "a.raw"}, -1,
          copy);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(work.names(), (Names{"a.gif", "a.png", "a.raw"}));
}

}  // namespace
}  // namespace firedemo::capture
