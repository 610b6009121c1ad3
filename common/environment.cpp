/*
 * Gathers the variables the program uses into one Environment by copying each text out of getenv,
 * with optional fields keeping unset apart from set but empty, plain strings merging the two, and
 * flags and cell counts worked out on the spot.
 */
#include "common/environment.hpp"

#include <cstdlib>

#include "common/parse.hpp"

namespace firedemo {
namespace {

// Null from getenv means unset and gives nullopt; a variable set to nothing gives an empty string.
// The copy stays valid if the environment changes later.
std::optional<std::string> given(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

std::string valueOr(const char* name) { return given(name).value_or(""); }

bool setNonEmpty(const char* name) { return !valueOr(name).empty(); }

// Unset, empty, signed, non-numeric and out-of-range values all end as 0: "80" gives 80, "0" and
// "70000" give 0.
int cellCount(const char* name) { return static_cast<int>(parseWhole(valueOr(name), 1, 65535).value_or(0)); }

}  // namespace

Environment environmentOfThisProcess() {
  return {.display = given("FIREDEMO_DISPLAY"),
          .framesPerSecond = given("FIREDEMO_FPS"),
          .terminalGraphics = given("FIREDEMO_TERMINAL_GRAPHICS"),
          .seconds = given("FIREDEMO_SECONDS"),
          .scale = given("FIREDEMO_SCALE"),
          .debug = valueOr("FIREDEMO_DEBUG") == "1",
          .term = given("TERM"),
          .colorTerm = given("COLORTERM"),
          .tmux = given("TMUX"),
          .sty = given("STY"),
          .lcAll = given("LC_ALL"),
          .lcCtype = given("LC_CTYPE"),
          .lang = given("LANG"),
          .columns = cellCount("COLUMNS"),
          .lines = cellCount("LINES"),
          .x11Display = valueOr("DISPLAY"),
          .waylandDisplay = valueOr("WAYLAND_DISPLAY"),
          .waylandSocket = setNonEmpty("WAYLAND_SOCKET"),
          .screensaverWindow = valueOr("XSCREENSAVER_WINDOW"),
          .videoDriver = valueOr("SDL_VIDEODRIVER"),
          .renderDriverChosen = setNonEmpty("SDL_RENDER_DRIVER"),
          .sessionBus = setNonEmpty("DBUS_SESSION_BUS_ADDRESS"),
          .libglAlwaysSoftware = given("LIBGL_ALWAYS_SOFTWARE"),
          .galliumDriver = given("GALLIUM_DRIVER")};
}

}  // namespace firedemo
