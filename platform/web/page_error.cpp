// A run-time error in the WebAssembly build, which has no exceptions: the
// report goes to the page (or, with no page, to standard error) and the run
// stops with a trap, which the page's script catches.

#include <emscripten.h>

#include "services/runtime/run_time_error.hpp"

namespace {

// clang-format off
EM_JS(void, showRunTimeError, (const char* report, const char* detail), {
  const text = UTF8ToString(report).trim();
  const why = UTF8ToString(detail);
  if (Module["onRunTimeError"]) Module["onRunTimeError"](text, why);
  else err(why ? text + "\n" + why : text);
});
// clang-format on

}  // namespace

namespace firedemo {

void stopOnRunTimeError(const RunTimeError& error) {
  const std::string report = runTimeErrorReport(error.code, error.where);
  showRunTimeError(report.c_str(), error.detail.c_str());
  __builtin_trap();
}

}  // namespace firedemo
