#pragma once
// Every display the program can show itself on, one row each: the name
// FIREDEMO_DISPLAY gives it, how it is made from the environment, whether
// and in which order the automatic choice tries it, where its keys come from
// and what it leaves the terminal as. The settings' parser, the automatic
// choice, the refusals and --help are derived from this table; a test holds
// the README's and the manual page's lists to it. Adding a display: a folder
// under platform/, a row in displays.cpp, a line in platform/CMakeLists.txt
// (docs/adding-a-display.md).

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/settings.hpp"
#include "common/environment.hpp"
#include "services/display.hpp"

namespace firedemo {

// What the process was started with, read once.
struct DisplayEnvironment {
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  bool inputIsNullDevice = false;  // as a desktop launcher starts a program
  Environment variables;           // handed on to the displays
};

// Where a display's keys come from.
enum class KeySource {
  // Redirected standard input when standard input is not a terminal; else
  // the display reads the terminal on standard input itself.
  inputUnlessTerminal,
  // The display's own keyboard (a window's); redirected standard input
  // instead when it is neither a terminal nor the null device a desktop
  // launcher gives. A screensaver's window reads no keys at all.
  ownUnlessRedirected,
};

// What the terminal on standard output is left as when the display is put back.
enum class TerminalAtEnd {
  asRestored,  // as the display's own restore leaves it
  cleared,     // cleared, the cursor at the top left, when standard output is a terminal
};

struct DisplayRow {
  std::string_view name;     // FIREDEMO_DISPLAY's value
  std::string_view summary;  // what it is, for --help, the README and the manual page
  std::unique_ptr<Display> (*make)(const DisplayEnvironment& environment, const Settings& settings);
  // Whether the automatic choice tries it (in the table's order).
  bool automatic;
  // When this holds, the automatic choice tries this display alone (a
  // screensaver's window given by XSCREENSAVER_WINDOW); null: never.
  bool (*claims)(const DisplayEnvironment& environment);
  KeySource keys;
  TerminalAtEnd terminalAtEnd;
};

// The table, in the order the automatic choice tries its displays.
std::span<const DisplayRow> displays();

// The row FIREDEMO_DISPLAY=name chooses; null for a name that is none.
const DisplayRow* findDisplay(std::string_view name);

// The names, for a person: "window, terminal or none".
std::string displayNames();

// Whether the display of `row` reads redirected standard input as its keys.
bool keysFromInput(const DisplayRow& row, const DisplayEnvironment& environment);

}  // namespace firedemo
