// firedemo: the fire demo on a window, a terminal or no display at all.
// Arguments are ignored; FIREDEMO_DISPLAY and FIREDEMO_FPS choose the
// display and the pace.

#include <cstdlib>
#include <iostream>

#include "app/display_choice.hpp"
#include "app/presenter.hpp"
#include "app/settings.hpp"
#include "demo/driver.hpp"
#include "platform/posix/console.hpp"
#include "platform/posix/signals.hpp"
#include "services/runtime/runtime.hpp"

using namespace firedemo::posix;

namespace {

std::optional<std::string> environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace

int main() {
  using namespace firedemo;
  const auto parsed = parseSettings(environment("FIREDEMO_DISPLAY"), environment("FIREDEMO_FPS"));
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    std::cerr << *problem << '\n';
    return exitUsage;
  }
  const Settings settings = std::get<Settings>(parsed);

  installSignalHandling();
  PosixConsole console;
  const auto display = makeDisplay(settings.display, {.inputIsTerminal = console.inputIsTerminal(),
                                                      .outputIsTerminal = console.outputIsTerminal()});
  Screen screen(*display);
  Random random;
  SystemClock clock;
  Presenter presenter(*display, Pacer(settings.framesPerSecond), endSignalReceived);
  // Redirected standard input is read as the keys. The one exception: a
  // window has a keyboard of its own, and a program started from a desktop
  // launcher gets the null device as input, which would end the demo after
  // its first frame; then the window's keys are read instead.
  const bool windowMayOpen =
      settings.display == DisplayChoice::window ||
      (settings.display == DisplayChoice::automatic && (environment("DISPLAY") || environment("WAYLAND_DISPLAY")));
  const bool keysFromInput = !console.inputIsTerminal() && !(windowMayOpen && standardInputIsNullDevice());
  StdinByteSource redirectedInput;
  Keyboard keyboard(keysFromInput ? &redirectedInput : nullptr);
  FireDemo demo({screen, random, clock, keyboard}, presenter);
  return runProgram(*display, console, [&] {
    runDemo(demo);
    if (demo.end() == DemoEnd::inputFailed)
      console.writeError("firedemo: standard input: " + keyboard.inputProblem() + "\n");
  });
}
