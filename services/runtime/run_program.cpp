/*
 * Runs the demo, turns a thrown RunTimeError into a report and a pending code, then passes that
 * code and the demo's own result to one shared closing step.
 */
#include "services/runtime/run_program.hpp"

#include <string>

#include "services/runtime/run_time_error.hpp"

namespace firedemo {
namespace {

// A pendingError of 0 means no run-time error, as the enum's codes are 5 and 6; with only failed
// set, the prompt is skipped but the result is still 1.
int endProgram(Display& display, Console& console, int pendingError, bool failed) {
  if (pendingError != 0 && console.inputIsTerminal() && console.outputIsTerminal()) {
    console.writeOutput(std::string("\r\n") + hitAnyKeyPrompt);
    console.pauseThenAwaitKey();
    console.writeOutput("\r\n");
  }
  display.restore();
  return pendingError != 0 || failed ? exitRunTimeError : exitNormal;
}

}  // namespace

int runProgram(Display& display, Console& console, const std::function<bool()>& demo) {
  int pendingError = 0;
  bool failed = false;
#if __cpp_exceptions
  try {
    failed = !demo();
  } catch (const RunTimeError& e) {
    pendingError = e.code;
    if (!e.detail.empty()) console.writeError("firedemo: " + e.detail + "\n");
    console.writeOutput(runTimeErrorReport(e.code, e.where));
  }
#else
  failed = !demo();  // a run-time error stops the program in stopOnRunTimeError
#endif
  return endProgram(display, console, pendingError, failed);
}

}  // namespace firedemo
