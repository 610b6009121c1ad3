// firedemo: the fire demo on a window, a terminal or no display at all.
// Arguments are ignored; FIREDEMO_DISPLAY, FIREDEMO_FPS and
// FIREDEMO_TERMINAL_GRAPHICS choose the display, the pace and the
// terminal's picture.

#include <cstdlib>
#include <iostream>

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

}  // namespace

int main() {
  using namespace firedemo;
  // Before anything is opened: the signals' pipe must not become standard input.
  if (!posix::openClosedStandardDescriptors()) {
    posix::writeAll(2, "firedemo: cannot open /dev/null for a closed standard descriptor\n");
    return exitRunTimeError;
  }
  const auto parsed = parseSettings(environment("FIREDEMO_DISPLAY"), environment("FIREDEMO_FPS"),
                                    environment("FIREDEMO_TERMINAL_GRAPHICS"));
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
  SystemClock clock;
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
