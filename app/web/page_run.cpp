/*
 * Checks the page's settings and runs the demo one frame per call, for a browser loop that cannot
 * wait. PageSession holds the settings or the refusal, and start() makes a PageRun from them.
 * PageRun::step() runs a frame when nextStart_ has come; atFrameBoundary(), the demo's way back to
 * its host, presents the picture and moves nextStart_ on.
 */
#include "app/web/page_run.hpp"

#include <cstdlib>
#include <string_view>

#include "common/parse.hpp"

namespace firedemo::web {
namespace {

// The intermediate picture of the crisp step is a canvas; browsers refuse
// canvases much larger than this.
constexpr int maxCanvasSize = 16384;

std::optional<long> parseFrameCount(std::string_view text) {
  // Nine digits at most keep n within 999999999, which fits a 32-bit long, so the sum below cannot
  // overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  long n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // 0 is refused although PageSettings uses it for no limit; leaving the parameter out gives that.
  if (n < 1 || n > maxFrames) return std::nullopt;
  return n;
}

}  // namespace

std::variant<PageSettings, std::string> parsePageSettings(const char* fps, const char* seconds, const char* frames) {
  PageSettings s;
  if (fps) {
    const auto v = parseFramesPerSecond(fps);
    if (!v)
      return std::string("fps=") + fps +
             " is not a frame rate: use a number of frames a second from 0 (every animation frame) to 10000";
    s.framesPerSecond = *v;
  }
  if (seconds) {
    s.seconds = parseSecondsSinceMidnight(seconds);
    if (!s.seconds)
      return std::string("seconds=") + seconds +
             " is not a time of day: use seconds since midnight (0 to 86399.99) or HH:MM:SS[.cc]";
  }
  if (frames) {
    const auto n = parseFrameCount(frames);
    if (!n) return std::string("frames=") + frames + " is not a number of frames: use a whole number from 1 to 100000000";
    s.frames = *n;
  }
  return s;
}

// demo_ is declared last, so the screen, clocks and keyboard it refers to are built before it and
// outlive it. The cast gives both branches of the choice the type Clock&.
PageRun::PageRun(const PageSettings& settings)
    : fixedClock_(settings.seconds.value_or(0.0f)),
      pacer_(settings.framesPerSecond),
      frameLimit_(settings.frames),
      demo_({screen_, random_, settings.seconds ? static_cast<Clock&>(fixedClock_) : systemClock_, keyboard_}, *this) {
  demo_.start();
}

PageRun::Step PageRun::step(Time now) {
  if (state_ == Step::ended || state_ == Step::stopped) return state_;
  if (now < nextStart_) return Step::waiting;
  // Stored before frame() runs, because atFrameBoundary() paces from it.
  now_ = now;
  if (!demo_.frame()) return state_ = Step::ended;
  // The call that reaches the limit has run its frame, yet returns stopped rather than presented.
  if (frameLimit_ > 0 && demo_.framesRun() >= frameLimit_) return state_ = Step::stopped;
  return Step::presented;
}

double PageRun::millisecondsToNextFrame(Time now) const {
  // Also covers the time before the first frame, when nextStart_ is Time::min() and the
  // subtraction below would overflow.
  if (now >= nextStart_) return 0.0;
  return std::chrono::duration<double, std::milli>(nextStart_ - now).count();
}

bool PageRun::atFrameBoundary(const Screen& screen, KeystrokeQueue& keys) {
  // As the native program's: present, keep the pace, collect the keys. The
  // page cannot wait, so the pace gives the time the next frame may start.
  display_.present(screen);
  nextStart_ = pacer_.nextFrameStart(now_);
  display_.collectKeys(keys);
  return true;
}

PageSession::PageSession(const char* fps, const char* seconds, const char* frames) {
  auto parsed = parsePageSettings(fps, seconds, frames);
  if (auto* problem = std::get_if<std::string>(&parsed)) problem_ = std::move(*problem);
  else settings_ = std::get<PageSettings>(parsed);
}

void PageSession::start() {
  // The old run goes first, so pointers got from run() are dead after this call.
  run_.reset();
  if (problem_.empty()) run_ = std::make_unique<PageRun>(settings_);
}

// The reference is to a member that the next call overwrites.
const window::WindowLayout& PageSession::layout(int width, int height) {
  layout_ = window::pictureLayout(width, height, maxCanvasSize);
  return layout_;
}

}  // namespace firedemo::web
