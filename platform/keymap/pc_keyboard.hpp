#pragma once
// What a PC keyboard reports for a key and its modifiers: the character code
// and scan code the key poll expects. Shared by every display that reads keys
// (the window from key events, the terminal from decoded escape sequences).

#include <cstdint>
#include <optional>

#include "services/input/keystroke.hpp"

namespace firedemo::keymap {

enum class PcKey : std::uint8_t {
  // letters and digits, in order
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  // the rest of the main block (US layout)
  Minus, Equals, LeftBracket, RightBracket, Semicolon, Apostrophe, Grave, Backslash,
  Comma, Period, Slash, Space, Tab, Enter, Escape, Backspace,
  // function keys
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  // cursor and editing keys (the grey block)
  Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete,
  PrintScreen, Pause,
  // the numeric keypad with Num Lock on
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadPeriod, KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadEnter,
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsLock = false;
};

// The keystroke the key gives, or nothing when a PC keyboard gives none (for
// example Ctrl with a digit other than 2 or 6, or Print Screen alone).
// Extended keys come as code 0 with their scan code; the grey cursor keys as
// code 0xE0, as an enhanced keyboard reports them. Ctrl-Break (Ctrl with
// Pause) is the entry 0, 0.
std::optional<Keystroke> pcKeystroke(PcKey key, KeyModifiers mods);

// The keystroke of a character typed on a US-layout keyboard: its key's scan
// code with the character itself (control codes 1-31 as Ctrl with the key
// that gives them). Codes without a key (128-255) come with scan code 0, as
// characters typed with Alt and the keypad do.
Keystroke pcKeystrokeForCharacter(std::uint8_t character);

// The key and modifiers that type an ASCII byte on a US-layout keyboard
// (control codes as Ctrl with their key), or nothing for a byte no key types.
struct TypedKey {
  PcKey key;
  KeyModifiers mods;
};
std::optional<TypedKey> pcKeyForCharacter(std::uint8_t character);

}  // namespace firedemo::keymap
