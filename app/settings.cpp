/*
 * Turns the text of five environment variables into a Settings value or a single line of error
 * text, and builds the help. The Environment overload forwards its fields to the five-argument
 * parseSettings, which starts from the defaults and returns at the first bad value, so one problem
 * is reported at a time. Display names and picture modes in the help come from calls, but the
 * ranges and the scaling names are typed out here and must be kept in step with the parsing by
 * hand.
 */
#include "app/settings.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "app/displays.hpp"
#include "common/parse.hpp"
#include "platform/terminal/picture_modes.hpp"

namespace firedemo {
namespace {

// One line a picture mode, its name and what it is.
std::string pictureModeHelp() {
  // The name shares the first 42 columns with its indent, so a four-letter name gets six spaces
  // after it. resize also cuts: a name longer than ten characters would lose its end.
  const auto line = [](std::string_view name, std::string_view summary) {
    std::string l = "                                " + std::string(name);
    l.resize(42, ' ');
    return l + std::string(summary) + "\n";
  };
  // The automatic choice is added by hand ahead of the loop; a mode added to pictureModes()
  // appears in the help with no change here.
  std::string help = line(terminal::automaticPictureName, terminal::automaticPictureSummary);
  for (const terminal::PictureMode& mode : terminal::pictureModes()) help += line(mode.name, mode.summary);
  return help;
}

}  // namespace

std::string programHelp() {
  // Wrapping the first literal in std::string makes each later + a string join, since two bare
  // literals cannot be added.
  return std::string("usage: firedemo [--help | --version]\n"
         "\n"
         "The fire demo: in a window when a window system answers, else in the terminal\n"
         "on standard output. Every other argument is ignored.\n"
         "\n"
         "Environment:\n"
         "  FIREDEMO_DISPLAY            ") + displayNames() + " (unset: the best available)\n" +
         "  FIREDEMO_FPS                frames a second, 0.01 to 10000, or 0 for no pacing\n"
         "                              (default " + std::to_string(defaultFramesPerSecond) + ")\n" +
         "  FIREDEMO_TERMINAL_GRAPHICS  the picture in a terminal (default auto):\n" + pictureModeHelp() +
         "  FIREDEMO_SECONDS            the time of day the demo seeds from: seconds since\n"
         "                              midnight (0 to 86399.99) or HH:MM:SS[.cc], so a run\n"
         "                              can be repeated (unset: the clock's)\n"
         "  FIREDEMO_SCALE              the picture in a window: smooth (sharp, then\n"
         "                              smoothly to its size) or whole (the largest\n"
         "                              whole multiple of 320 x 240, not smoothed)\n"
         "                              (default smooth)\n"
         "\n"
         "Keys:\n"
         "  Space       ends the demo\n"
         "  Alt+Enter   full screen, in the window\n"
         "  any other key is read and ignored, one a frame; Ctrl-C does not end it.\n"
         "  With standard input redirected, one byte a frame is read from it instead.\n"
         "\n"
         "The manual: man 6 firedemo (once installed), or README.md with the source.\n";
}

// Unset and empty mean the same: the default stays. With both FIREDEMO_FPS and FIREDEMO_SCALE bad,
// the line returned is the one about FIREDEMO_FPS.
std::variant<Settings, std::string> parseSettings(const std::optional<std::string>& display,
                                                  const std::optional<std::string>& fps,
                                                  const std::optional<std::string>& terminalGraphics,
                                                  const std::optional<std::string>& seconds,
                                                  const std::optional<std::string>& scale) {
  Settings s;
  if (display && !display->empty()) {
    s.display = findDisplay(*display);
    // Null in Settings means the automatic choice, so an unknown name has to be refused here or a
    // misspelling would quietly select that.
    if (s.display == nullptr)
      return "firedemo: FIREDEMO_DISPLAY=" + shownValue(*display) + " is not a display; use " + displayNames() +
             " (unset: the best available)";
  }
  if (fps && !fps->empty()) {
    const auto v = parseFramesPerSecond(*fps);
    // This tests whether a value was parsed, not the value itself, so a parsed 0 (no pacing)
    // passes.
    if (!v)
      return "firedemo: FIREDEMO_FPS=" + shownValue(*fps) +
             " is not a frame rate; use 0 (no pacing) or a number of frames a second from 0.01 to 10000";
    s.framesPerSecond = *v;
  }
  if (terminalGraphics && !terminalGraphics->empty()) {
    const auto mode = terminal::findPictureMode(*terminalGraphics);
    if (!mode)
      return "firedemo: FIREDEMO_TERMINAL_GRAPHICS=" + shownValue(*terminalGraphics) + " is not a terminal picture; use " +
             terminal::pictureModeNames() + " (unset: as the terminal answers)";
    s.terminalGraphics = *mode;
  }
  if (seconds && !seconds->empty()) {
    // As firedemo-capture's --seconds and the page's ?seconds= read it.
    s.seedSeconds = parseSecondsSinceMidnight(*seconds);
    // A parsed 0 is midnight and passes too; nullopt must not get through, as it would mean the
    // clock's time.
    if (!s.seedSeconds)
      return "firedemo: FIREDEMO_SECONDS=" + shownValue(*seconds) +
             " is not a time of day; use seconds since midnight (0 to 86399.99) or HH:MM:SS[.cc]";
  }
  if (scale && !scale->empty()) {
    // The match is exact, so "Smooth" is refused.
    if (*scale == "smooth") s.windowScaling = window::Scaling::smooth;
    else if (*scale == "whole") s.windowScaling = window::Scaling::whole;
    else
      return "firedemo: FIREDEMO_SCALE=" + shownValue(*scale) + " is not a scaling; use smooth or whole (unset: smooth)";
  }
  return s;
}

std::variant<Settings, std::string> parseSettings(const Environment& environment) {
  // The five parameters share one type, so the compiler would not notice two arguments swapped
  // here.
  return parseSettings(environment.display, environment.framesPerSecond, environment.terminalGraphics,
                       environment.seconds, environment.scale);
}

}  // namespace firedemo
