#pragma once
// What a program needs from the operating system it runs on, behind one
// small interface: waiting for the next frame without missing a request to
// end, the end requests themselves, standard input and output for the
// reports and the prompt, and redirected standard input as the keys. The
// POSIX host is platform/posix/posix_host.hpp.

#include <chrono>
#include <memory>
#include <string>

#include "services/input/keyboard.hpp"
#include "services/runtime/run_program.hpp"

namespace firedemo {

class Host {
 public:
  virtual ~Host() = default;

  // Sleeps until `deadline`; false when a request to end cut it short (or
  // had come before).
  virtual bool sleepUntil(std::chrono::steady_clock::time_point deadline) = 0;

  // True once the program was asked from outside to end (on POSIX SIGTERM or
  // SIGHUP): the run ends at the next frame boundary.
  virtual bool endRequested() const = 0;

  // Standard input, output and error, for the reports and the prompt.
  virtual Console& console() = 0;

  // Redirected standard input, read one byte a key poll.
  virtual ByteSource& standardInput() = 0;

  // Whether standard input is the null device (as a desktop launcher starts
  // a program) or closed.
  virtual bool inputIsNullDevice() const = 0;
};

// The host of this build, made first thing in main, before anything else is
// opened; null, with the reason in `whyNot`, when it cannot be made. Each
// build links one definition (platform/posix/posix_host.cpp).
std::unique_ptr<Host> makeHost(std::string& whyNot);

}  // namespace firedemo
