// firedemo-capture: the fire demo without a display, written to PNG, GIF,
// video and raw files.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/capture/capture.hpp"
#include "app/capture/capture_options.hpp"
#include "platform/posix/console.hpp"
#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"

int main(int argc, char** argv) {
  using namespace firedemo;
  using namespace firedemo::capture;
  // Before anything else, as firedemo does: no pipe or output file may take
  // the number of a closed standard descriptor, where messages would go; the
  // help and the version to a closed standard output go to /dev/null.
  if (!posix::openClosedStandardDescriptors()) {
    posix::writeAll(STDERR_FILENO, "firedemo-capture: cannot open /dev/null for a closed standard descriptor\n");
    return exitCannotWrite;
  }
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParseResult parsed = parseCaptureOptions(args);
  // The help and the version go out whole or the run fails with status 1.
  const auto show = [](std::string_view text) {
    if (posix::writeAll(STDOUT_FILENO, text)) return exitDone;
    const int error = errno;
    std::cerr << "firedemo-capture: cannot write to standard output: " << std::strerror(error) << '\n';
    return exitCannotWrite;
  };
  if (std::holds_alternative<ShowHelp>(parsed)) return show(helpText());
  if (std::holds_alternative<ShowVersion>(parsed)) return show("firedemo-capture " FIREDEMO_VERSION "\n");
  if (const auto* e = std::get_if<UsageError>(&parsed)) {
    std::cerr << "firedemo-capture: " << e->message << '\n' << usageLine() << '\n';
    return exitBadCommandLine;
  }
  const auto& options = std::get<CaptureOptions>(parsed);
  if (const auto clash = sameFileTwice(options)) {
    std::cerr << "firedemo-capture: " << *clash << '\n' << usageLine() << '\n';
    return exitBadCommandLine;
  }

  // SIGINT, SIGTERM and SIGHUP stop the run at the end of a frame (SIGINT
  // and SIGHUP found ignored, as under nohup, stay ignored); every
  // other signal that ends the process removes the temporary files first.
  // Either way no partial file is left. SIGPIPE and SIGXFSZ that the kernel
  // raises at a write come with the write's failure (EPIPE, EFBIG), reported
  // as such.
  const posix::EndSignals stopSignals{SIGINT, SIGTERM, SIGHUP};
  TemporaryFiles temporaries;
  const posix::LastWish removeTemporaries(&TemporaryFiles::removeAllOf, &temporaries);
  std::unique_ptr<Clock> clock;
  if (options.seconds) clock = std::make_unique<FixedClock>(*options.seconds);
  else clock = std::make_unique<SystemClock>();
  CaptureContext context{.clock = *clock,
                         .errors = std::cerr,
                         .errorsToTerminal = isatty(STDERR_FILENO) == 1,
                         .interrupted = [] { return posix::EndSignals::received() != 0; },
                         .terminalColumns = [] {
                           winsize size{};
                           return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? int{size.ws_col} : 0;
                         },
                         .temporaries = &temporaries};
  const int status = runCapture(options, context);
  if (status == exitInterrupted) {
    const int signal = posix::EndSignals::received();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  return status;
}
