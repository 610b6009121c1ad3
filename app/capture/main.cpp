// firedemo-capture: the fire demo without a display, written to PNG, GIF
// and raw files.

#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>

#include "app/capture/capture.hpp"
#include "app/capture/capture_options.hpp"
#include "platform/posix/signals.hpp"

int main(int argc, char** argv) {
  using namespace firedemo;
  using namespace firedemo::capture;
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParseResult parsed = parseCaptureOptions(args);
  if (std::holds_alternative<ShowHelp>(parsed)) {
    std::cout << helpText();
    return exitDone;
  }
  if (std::holds_alternative<ShowVersion>(parsed)) {
    std::cout << "firedemo-capture " FIREDEMO_VERSION "\n";
    return exitDone;
  }
  if (const auto* e = std::get_if<UsageError>(&parsed)) {
    std::cerr << "firedemo-capture: " << e->message << '\n' << usageLine() << '\n';
    return exitBadCommandLine;
  }
  const auto& options = std::get<CaptureOptions>(parsed);

  // A stop signal ends the run at the end of a frame, so the temporary files
  // are removed before the process dies of it.
  const posix::EndSignals stopSignals{SIGINT, SIGTERM, SIGHUP};
  std::unique_ptr<Clock> clock;
  if (options.seconds) clock = std::make_unique<FixedClock>(*options.seconds);
  else clock = std::make_unique<SystemClock>();
  CaptureContext context{.clock = *clock,
                         .errors = std::cerr,
                         .errorsToTerminal = isatty(STDERR_FILENO) == 1,
                         .interrupted = [] { return posix::EndSignals::received() != 0; }};
  const int status = runCapture(options, context);
  if (status == exitInterrupted) {
    const int signal = posix::EndSignals::received();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  return status;
}
