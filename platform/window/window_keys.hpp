#pragma once
// Key events of the window as keystrokes of a PC keyboard.

#include <SDL.h>

#include <optional>

#include "platform/keymap/pc_keyboard.hpp"
#include "services/input/keystroke.hpp"

namespace firedemo::window {

using keymap::KeyModifiers;
using keymap::PcKey;

// The PC key an SDL key is: letters by the key's symbol, so that the user's
// own layout gives its letters; every other key by its position (scan code)
// on a US keyboard. The keypad gives digits when Num Lock or Shift (not
// both) is on, else its cursor keys. Nothing for keys a PC keyboard lacks.
std::optional<PcKey> pcKeyOf(const SDL_Keysym& key);

KeyModifiers keyModifiersOf(Uint16 sdlModifiers);

// The keystroke a key press gives, or nothing (modifier keys, keys a PC
// keyboard lacks, combinations that give no keystroke there).
std::optional<Keystroke> windowKeystroke(const SDL_Keysym& key);

// Alt+Enter: the window's own key for fullscreen, never passed on.
bool togglesFullscreen(const SDL_Keysym& key);

}  // namespace firedemo::window
