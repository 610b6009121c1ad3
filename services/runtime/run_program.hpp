#pragma once
// The start and the end of the program around the demo, and the report of a
// run-time error.

#include <functional>
#include <string_view>

#include "services/display.hpp"

namespace firedemo {

// Standard input and output as the runtime needs them.
class Console {
 public:
  virtual ~Console() = default;
  virtual bool inputIsTerminal() const = 0;
  virtual bool outputIsTerminal() const = 0;
  virtual void writeOutput(std::string_view bytes) = 0;  // standard output
  virtual void writeError(std::string_view line) = 0;    // standard error
  // The pause of the error prompt; then typed-ahead keys are discarded and
  // one new key is awaited, consumed and not echoed.
  virtual void pauseThenAwaitKey() = 0;
};

inline constexpr int exitNormal = 0;
inline constexpr int exitRunTimeError = 1;
inline constexpr int exitUsage = 2;

inline constexpr char hitAnyKeyPrompt[] = "Hit any key to return to system";

// Runs the demo and ends the program: after a normal end the
// display is put back and the result is 0. After a run-time error the report
// goes to standard output (its reason, if any, to standard error), then the
// prompt when standard input and output are both terminals, then the display
// is put back, and the result is 1. `demo` returns false when the run failed
// otherwise (redirected input that cannot be read) and has said why on
// standard error: the display is put back and the result is 1.
int runProgram(Display& display, Console& console, const std::function<bool()>& demo);

}  // namespace firedemo
