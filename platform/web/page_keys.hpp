#pragma once
// Key events of the page (the browser's KeyboardEvent) as keystrokes of a PC
// keyboard, and what the page itself does with them.

#include <optional>
#include <string_view>

#include "platform/keymap/pc_keyboard.hpp"
#include "services/input/keystroke.hpp"

namespace firedemo::web {

// The parts of a keydown event that matter: `code` names the key's position
// ("KeyA", "ArrowUp", "Numpad7"), `key` what it types in the user's layout
// ("a", "Home", "7").
struct PageKeyEvent {
  std::string_view code;
  std::string_view key;
  bool shift = false, ctrl = false, alt = false, meta = false, capsLock = false;
};

// The PC key of an event: letters by what they type, so that the user's own
// layout gives its letters; every other key by its position on a US
// keyboard. The keypad gives digits when the browser says it types them
// (Num Lock on), else its cursor keys. Nothing for keys a PC keyboard lacks.
std::optional<keymap::PcKey> pcKeyOf(const PageKeyEvent& event);

struct PageKeyAction {
  std::optional<Keystroke> keystroke;  // for the demo's keyboard buffer
  bool toggleFullscreen = false;       // Alt+Enter, never passed on
  // Keep the browser from acting on it: keys that would scroll the page,
  // move the focus away or open a find bar. Shortcuts with Ctrl, Alt or the
  // meta key, the function keys and Escape keep their browser meaning.
  bool preventDefault = false;
};

PageKeyAction pageKeyAction(const PageKeyEvent& event);

}  // namespace firedemo::web
