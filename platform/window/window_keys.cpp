/*
 * Turns an SDL key press into a PC keystroke in two steps: the key is first named as a PcKey, then
 * joined with the held modifiers by pcKeystroke. A key without a PcKey ends the work early with
 * nullopt. The fullscreen test stands apart and reads the SDL key directly, so windowKeystroke
 * does not hold Alt+Enter back; callers must ask togglesFullscreen themselves. No state is kept
 * between calls.
 */
#include "platform/window/window_keys.hpp"

#include <array>

namespace firedemo::window {
namespace {

using keymap::KeyModifiers;
using keymap::PcKey;
using keymap::pcKeystroke;

// Counts on PcKey listing each run used here (A to Z, Digit1 to 9, F1 to F12, Keypad1 to 9) in
// unbroken ascending order: offset(PcKey::A, 2) must be C.
PcKey offset(PcKey first, int n) { return static_cast<PcKey>(static_cast<int>(first) + n); }

}  // namespace

std::optional<PcKey> pcKeyOf(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return offset(PcKey::A, key.sym - SDLK_a);
  const SDL_Scancode s = key.scancode;
  // Reached when the symbol is no Latin letter, as under a Cyrillic layout; the position then
  // supplies A to Z.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return offset(PcKey::A, s - SDL_SCANCODE_A);
  // SDL numbers 0 after 9, on the main row and the keypad alike, so both zeros are left to the
  // switch.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return offset(PcKey::Digit1, s - SDL_SCANCODE_1);
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return offset(PcKey::F1, s - SDL_SCANCODE_F1);

  // An exclusive or: with Num Lock on, holding Shift turns keypad 7 from Keypad7 into Home.
  const bool keypadDigits = ((key.mod & KMOD_NUM) != 0) != ((key.mod & KMOD_SHIFT) != 0);
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) {
    const int n = s - SDL_SCANCODE_KP_1;
    if (keypadDigits) return offset(PcKey::Keypad1, n);
    // Indexed from keypad 1, so n = 4 is keypad 5, which has no cursor key and gives nothing.
    constexpr std::array<std::optional<PcKey>, 9> cursor{
        PcKey::End, PcKey::Down, PcKey::PageDown, PcKey::Left, std::nullopt,
        PcKey::Right, PcKey::Home, PcKey::Up, PcKey::PageUp};
    return cursor[n];
  }

  switch (s) {
    case SDL_SCANCODE_0: return PcKey::Digit0;
    case SDL_SCANCODE_MINUS: return PcKey::Minus;
    case SDL_SCANCODE_EQUALS: return PcKey::Equals;
    case SDL_SCANCODE_LEFTBRACKET: return PcKey::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return PcKey::RightBracket;
    case SDL_SCANCODE_SEMICOLON: return PcKey::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return PcKey::Apostrophe;
    case SDL_SCANCODE_GRAVE: return PcKey::Grave;
    case SDL_SCANCODE_BACKSLASH: return PcKey::Backslash;
    case SDL_SCANCODE_NONUSHASH: return PcKey::Backslash;  // the same PC key
    case SDL_SCANCODE_COMMA: return PcKey::Comma;
    case SDL_SCANCODE_PERIOD: return PcKey::Period;
    case SDL_SCANCODE_SLASH: return PcKey::Slash;
    case SDL_SCANCODE_SPACE: return PcKey::Space;
    case SDL_SCANCODE_TAB: return PcKey::Tab;
    case SDL_SCANCODE_RETURN: return PcKey::Enter;
    case SDL_SCANCODE_ESCAPE: return PcKey::Escape;
    case SDL_SCANCODE_BACKSPACE: return PcKey::Backspace;
    case SDL_SCANCODE_HOME: return PcKey::Home;
    case SDL_SCANCODE_UP: return PcKey::Up;
    case SDL_SCANCODE_PAGEUP: return PcKey::PageUp;
    case SDL_SCANCODE_LEFT: return PcKey::Left;
    case SDL_SCANCODE_RIGHT: return PcKey::Right;
    case SDL_SCANCODE_END: return PcKey::End;
    case SDL_SCANCODE_DOWN: return PcKey::Down;
    case SDL_SCANCODE_PAGEDOWN: return PcKey::PageDown;
    case SDL_SCANCODE_INSERT: return PcKey::Insert;
    case SDL_SCANCODE_DELETE: return PcKey::Delete;
    case SDL_SCANCODE_PRINTSCREEN: return PcKey::PrintScreen;
    case SDL_SCANCODE_PAUSE: return PcKey::Pause;
    case SDL_SCANCODE_KP_0: return keypadDigits ? PcKey::Keypad0 : PcKey::Insert;
    case SDL_SCANCODE_KP_PERIOD: return keypadDigits ? PcKey::KeypadPeriod : PcKey::Delete;
    case SDL_SCANCODE_KP_PLUS: return PcKey::KeypadPlus;
    case SDL_SCANCODE_KP_MINUS: return PcKey::KeypadMinus;
    case SDL_SCANCODE_KP_MULTIPLY: return PcKey::KeypadMultiply;
    case SDL_SCANCODE_KP_DIVIDE: return PcKey::KeypadDivide;
    case SDL_SCANCODE_KP_ENTER: return PcKey::KeypadEnter;
    default: return std::nullopt;
  }
}

// Each mask covers the left and right key. Num Lock is absent because pcKeyOf has already applied
// it.
KeyModifiers keyModifiersOf(Uint16 m) {
  return {.shift = (m & KMOD_SHIFT) != 0,
          .ctrl = (m & KMOD_CTRL) != 0,
          .alt = (m & KMOD_ALT) != 0,
          .capsLock = (m & KMOD_CAPS) != 0};
}

std::optional<Keystroke> windowKeystroke(const SDL_Keysym& key) {
  const auto pcKey = pcKeyOf(key);
  if (!pcKey) return std::nullopt;
  return pcKeystroke(*pcKey, keyModifiersOf(key.mod));
}

// Keypad Enter has another scan code and does not count; further modifiers held with Alt make no
// difference.
bool togglesFullscreen(const SDL_Keysym& key) {
  return key.scancode == SDL_SCANCODE_RETURN && (key.mod & KMOD_ALT) != 0;
}

}  // namespace firedemo::window
