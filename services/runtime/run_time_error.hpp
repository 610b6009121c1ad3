#pragma once
// The one failure path of the services: an operation that refuses its
// arguments raises a run-time error, which never returns to its caller.
// It is carried to the program's top level as an exception, reported there
// and followed by the end of the program. A build without exceptions (the
// WebAssembly page) hands it to stopOnRunTimeError instead.

#include <cstdint>
#include <string>

namespace firedemo {

enum class RunTimeErrorCode : int {
  IllegalFunctionCall = 5,
  Overflow = 6,
};

// The operation that refused its argument. Its number is the offset shown in
// the report's address, so a report tells which call failed.
enum class FailingOperation : std::uint16_t {
  setScreenMode = 1,
  plot = 2,
  readPixel = 3,
  setCursor = 4,
  setTextColour = 5,
  roundToInteger = 7,
};

struct RunTimeError {
  int code;
  FailingOperation where;
  std::string detail;  // why, for standard error; may be empty
};

#if !__cpp_exceptions
// Defined by the program built without exceptions: reports the error and
// stops the run; never returns.
[[noreturn]] void stopOnRunTimeError(const RunTimeError& error);
#endif

[[noreturn]] void raiseRunTimeError(RunTimeErrorCode code, FailingOperation where,
                                    std::string detail = {});

// The message of a code: "Illegal function call", "Overflow", or
// "Unprintable error" for a code without one.
const char* runTimeErrorMessage(int code);

// The report exactly as written to standard output:
// "\r\n<message> in module FIREDEMO at address 0000:OOOO\r\n".
std::string runTimeErrorReport(int code, FailingOperation where);

}  // namespace firedemo
