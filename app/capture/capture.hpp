#pragma once
// The capture run: the demo on a headless screen with a fixed or real seed
// time, its frames handed to the outputs.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "app/capture/atomic_file.hpp"
#include "app/capture/capture_options.hpp"
#include "services/input/clock.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::capture {

inline constexpr int exitDone = 0;
inline constexpr int exitCannotWrite = 1;
inline constexpr int exitBadCommandLine = 2;
inline constexpr int exitInterrupted = 130;  // the caller re-raises the signal

// What the screen held at the end of a run.
struct ShownScreen {
  Screen::Pixels pixels;
  Palette palette;
};

// Runs the demo's own set-up and `frames` frames (fire, message bar, key
// poll) on a screen over a headless display, seeded from `clock`. At every
// frame's key poll, which yields no key, eachFrame(n, screen) sees frame n
// (1-based) and may throw to stop the run. Returns the screen after frame
// `frames`. A RunTimeError of the services passes through.
ShownScreen runFrames(Clock& clock, long frames,
                      const std::function<void(long frameNumber, const Screen& screen)>& eachFrame);

// Two outputs that lead to one file (another spelling, a link, a hard link,
// one of the --every files): the problem as a usage error's message.
std::optional<std::string> sameFileTwice(const CaptureOptions& options);

struct CaptureContext {
  Clock& clock;
  std::ostream& errors;          // standard error
  bool errorsToTerminal = false;  // show a progress line on long runs
  std::function<bool()> interrupted = [] { return false; };  // checked at every frame
  std::function<int()> terminalColumns = [] { return 0; };   // the width of standard error's terminal, 0 unknown
  TemporaryFiles* temporaries = nullptr;  // where the outputs' temporary files are held, if anywhere
};

// The progress text after `frame` of `total` frames, fitted into `columns`
// (at most columns - 1 characters; 0: any length).
std::string progressLine(long frame, long total, int columns);

// Writes every output the options ask for. Returns exitDone, exitCannotWrite
// (after one line naming the file and the reason; also after a run-time
// error, which the demo never causes), or exitInterrupted. Outputs are
// complete under their final names or absent.
int runCapture(const CaptureOptions& options, CaptureContext& context);

}  // namespace firedemo::capture
