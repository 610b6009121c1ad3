// firedemo: the fire demo on a window, a terminal or no display at all.
// --help and --version print and end; every other argument is ignored.
// FIREDEMO_DISPLAY, FIREDEMO_FPS, FIREDEMO_TERMINAL_GRAPHICS,
// FIREDEMO_SECONDS and FIREDEMO_SCALE choose the display, the pace, the
// terminal's picture, the seed time and the window's scaling.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

#include "app/display_choice.hpp"
#include "app/presenter.hpp"
#include "app/settings.hpp"
#include "demo/fire_demo.hpp"
#include "services/runtime/host.hpp"
#include "services/runtime/run_program.hpp"

namespace {

// The help or the version goes out whole, or the program fails with status 1.
int show(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return firedemo::exitNormal;
  const int error = errno;
  std::cerr << "firedemo: cannot write to standard output: " << std::strerror(error) << '\n';
  return firedemo::exitRunTimeError;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace firedemo;
  // First of all, the operating system's side: standard descriptors, the
  // requests to end, the console (services/runtime/host.hpp).
  std::string noHost;
  const std::unique_ptr<Host> host = makeHost(noHost);
  if (!host) {
    std::cerr << "firedemo: " << noHost << '\n';
    return exitRunTimeError;
  }
  const auto given = [&](std::string_view option) {
    for (int i = 1; i < argc; ++i)
      if (argv[i] == option) return true;
    return false;
  };
  if (given("--help")) return show(programHelp());
  if (given("--version")) return show("firedemo " FIREDEMO_VERSION "\n");

  // The environment, read once: the settings and the displays take it from here.
  Environment environment = environmentOfThisProcess();
  const auto parsed = parseSettings(environment);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    std::cerr << *problem << '\n';
    return exitUsage;
  }
  const Settings settings = std::get<Settings>(parsed);

  Console& console = host->console();
  const std::unique_ptr<ChosenDisplay> chosen = chooseDisplay(
      settings.display,
      DisplayEnvironment{.inputIsTerminal = console.inputIsTerminal(),
                         .outputIsTerminal = console.outputIsTerminal(),
                         .inputIsNullDevice = host->inputIsNullDevice(),
                         .variables = std::move(environment)},
      settings, &console);
  ChosenDisplay& display = *chosen;
  Screen screen(display);
  Random random;
  SystemClock systemClock;
  FixedClock fixedClock(settings.seedSeconds.value_or(0.0f));
  Clock& clock = settings.seedSeconds ? static_cast<Clock&>(fixedClock) : systemClock;
  Presenter presenter(display, Pacer(settings.framesPerSecond), *host);
  Keyboard keyboard;
  FireDemo demo({screen, random, clock, keyboard}, presenter);
  const int status = runProgram(display, console, [&] {
    // The program opens its display: the screen's switch to the demo's
    // mode opens it, or ends the run with run-time error 5 and why no display
    // could show it. Then the demo's set-up, which finds the mode in force.
    screen.setScreenMode(Screen::graphicsMode);
    demo.start();
    // The keys come from where the display that opened takes them.
    keyboard.readFrom(display.keysFromInput() ? &host->standardInput() : nullptr);
    while (demo.frame()) {
    }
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
