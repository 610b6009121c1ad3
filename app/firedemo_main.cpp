// firedemo: the fire demo on a window, a terminal or no display at all.
// --help and --version print and end; every other argument is ignored.
// FIREDEMO_DISPLAY, FIREDEMO_FPS, FIREDEMO_TERMINAL_GRAPHICS and
// FIREDEMO_SECONDS choose the display, the pace, the terminal's picture and
// the seed time.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

#include "app/display_choice.hpp"
#include "app/presenter.hpp"
#include "app/settings.hpp"
#include "demo/driver.hpp"
#include "platform/posix/console.hpp"
#include "platform/posix/signals.hpp"
#include "services/runtime/runtime.hpp"

namespace {

std::optional<std::string> environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// The help or the version goes out whole, or the program fails with status 1.
int show(std::string_view text) {
  if (firedemo::posix::writeAll(STDOUT_FILENO, text)) return firedemo::exitNormal;
  const int error = errno;
  std::cerr << "firedemo: cannot write to standard output: " << std::strerror(error) << '\n';
  return firedemo::exitRunTimeError;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace firedemo;
  // Before anything is opened: the signals' pipe must not become standard input.
  if (!posix::openClosedStandardDescriptors()) {
    posix::writeAll(2, "firedemo: cannot open /dev/null for a closed standard descriptor\n");
    return exitRunTimeError;
  }
  const auto given = [&](std::string_view option) {
    for (int i = 1; i < argc; ++i)
      if (argv[i] == option) return true;
    return false;
  };
  if (given("--help")) return show(programHelp());
  if (given("--version")) return show("firedemo " FIREDEMO_VERSION "\n");

  const auto parsed = parseSettings(environment("FIREDEMO_DISPLAY"), environment("FIREDEMO_FPS"),
                                    environment("FIREDEMO_TERMINAL_GRAPHICS"), environment("FIREDEMO_SECONDS"));
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    std::cerr << *problem << '\n';
    return exitUsage;
  }
  const Settings settings = std::get<Settings>(parsed);

  // Ctrl-C is a key like any other; SIGTERM and SIGHUP end the run at the
  // next frame boundary, as the space bar does, and cut short whatever the
  // program waits for (SIGHUP found ignored, as under nohup, stays so).
  // Every other signal that ends the process gives the terminal back first.
  const posix::ScopedSignalAction ignoreInterrupt(SIGINT, SIG_IGN);
  const posix::EndSignals endSignals{SIGTERM, SIGHUP};
  posix::PosixConsole console;
  const std::unique_ptr<ChosenDisplay> chosen = chooseDisplay(
      settings.display, DisplayEnvironment::ofThisProcess(console.inputIsTerminal(), console.outputIsTerminal()),
      settings.terminalGraphics);
  ChosenDisplay& display = *chosen;
  Screen screen(display);
  Random random;
  SystemClock systemClock;
  FixedClock fixedClock(settings.seedSeconds.value_or(0.0f));
  Clock& clock = settings.seedSeconds ? static_cast<Clock&>(fixedClock) : systemClock;
  Presenter presenter(display, Pacer(settings.framesPerSecond));
  posix::StdinByteSource redirectedInput;
  Keyboard keyboard;
  FireDemo demo({screen, random, clock, keyboard}, presenter);
  const int status = runProgram(display, console, [&] {
    demo.start();  // opens the display
    // The keys come from where the display that opened takes them.
    keyboard.readFrom(display.keysFromInput() ? &redirectedInput : nullptr);
    runDemo(demo);  // set up already: the frames until one ends the run
    if (demo.end() != DemoEnd::inputFailed) return true;
    console.writeError("firedemo: standard input cannot be read: " + keyboard.inputProblem() + "\n");
    return false;
  });
  // The display failed under the demo (the window destroyed from outside):
  // put back like any end, then one line says what happened.
  if (const std::string why = display.failure(); status == exitNormal && !why.empty()) {
    console.writeError("firedemo: " + why + "\n");
    return exitRunTimeError;
  }
  return status;
}
