/*
 * Raises run-time errors and words their report: the thrown code and operation reach runProgram,
 * which passes both to runTimeErrorReport.
 */
#include "services/runtime/run_time_error.hpp"

#include <cstdio>

namespace firedemo {

void raiseRunTimeError(RunTimeErrorCode code, FailingOperation where, std::string detail) {
#if __cpp_exceptions
  throw RunTimeError{static_cast<int>(code), where, std::move(detail)};
#else
  stopOnRunTimeError(RunTimeError{static_cast<int>(code), where, std::move(detail)});
#endif
}

const char* runTimeErrorMessage(int code) {
  switch (code) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    default: return "Unprintable error";
  }
}

std::string runTimeErrorReport(int code, FailingOperation where) {
  char address[16];
  // Overflow in roundToInteger has where 7 and gives 0000:0007; a 16-bit operation number needs at
  // most four hex digits, so nine characters and the terminator fit address.
  std::snprintf(address, sizeof address, "%04X:%04X", 0u, static_cast<unsigned>(where));
  std::string report = "\r\n";
  report += runTimeErrorMessage(code);
  report += " in ";
  report += "module ";
  report += "FIREDEMO";  // the module name, eight characters
  report += " at address ";
  report += address;
  report += "\r\n";
  return report;
}

}  // namespace firedemo
