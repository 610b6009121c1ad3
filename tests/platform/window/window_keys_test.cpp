// Key events of the window as PC keystrokes, and through the key poll.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/window/window_keys.hpp"
#include "services/input/keyboard.hpp"

using namespace firedemo::window;

namespace firedemo {
namespace {

// Builds SDL key symbols by hand and passes them to windowKeystroke, so no window or event loop is
// involved. The first table checks the code and scan pair for each key and modifier, and a
// separate test covers the fullscreen key. The last one pushes the translated keystroke into a
// Keyboard's buffer and polls it, which joins the window's translation to the demo's own reading
// of keys.
constexpr Uint16 none = KMOD_NONE;
constexpr Uint16 shift = KMOD_LSHIFT;
constexpr Uint16 ctrl = KMOD_LCTRL;
constexpr Uint16 alt = KMOD_LALT;
constexpr Uint16 caps = KMOD_CAPS;
constexpr Uint16 num = KMOD_NUM;

// The symbol of a US layout: a letter key's own letter; other keys' symbols
// are not read by the translation.
SDL_Keycode usSymbol(SDL_Scancode scancode) {
  // SDL numbers the letter scancodes in alphabetical order, as it does the symbols from SDLK_a, so
  // one offset serves: Q is 16 after A and gives 'q'.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return SDLK_a + (scancode - SDL_SCANCODE_A);
  // The macro sets a marker bit on the scancode, so the 1 key does not get SDLK_1 here.
  return SDL_SCANCODE_TO_KEYCODE(scancode);
}

SDL_Keysym keysym(SDL_Scancode scancode, Uint16 mod, SDL_Keycode sym = SDLK_UNKNOWN) {
  // SDLK_UNKNOWN means that the row named no symbol, so a row cannot use it to test a key whose
  // symbol really is unknown.
  return {scancode, sym != SDLK_UNKNOWN ? sym : usSymbol(scancode), mod, 0};
}

struct Row {
  const char* what;
  SDL_Keysym key;
  // Empty means no keystroke at all, which differs from k(0, 0), the entry that Ctrl+Break puts in
  // the buffer.
  std::optional<Keystroke> expected;
};

// Takes ints so that rows can mix characters and numbers; the casts keep the low eight bits.
constexpr Keystroke k(int code, int scan) { return {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(scan)}; }

TEST(WindowKeys, KeyAndModifiersGiveThePcKeystroke) {
  // Some rows pin a rule rather than a key. Ctrl with a letter gives its place in the alphabet, so
  // z is 26. Caps Lock and Shift cancel out on letters, and Caps Lock leaves digits alone. Alt+1
  // is 120 and Alt+0 is 129, because 0 comes after 9 in the row. Num Lock and Shift cancel out on
  // the keypad too. In the AZERTY row the scan code follows the letter as well: the key in the Q
  // position gives 30, A's code, and not 16.
  const Row rows[] = {
      {"a", keysym(SDL_SCANCODE_A, none), k('a', 30)},
      {"Shift+a", keysym(SDL_SCANCODE_A, shift), k('A', 30)},
      {"right Shift+z", keysym(SDL_SCANCODE_Z, KMOD_RSHIFT), k('Z', 44)},
      {"Caps Lock+a", keysym(SDL_SCANCODE_A, caps), k('A', 30)},
      {"Caps Lock+Shift+a", keysym(SDL_SCANCODE_A, caps | shift), k('a', 30)},
      {"Caps Lock+1", keysym(SDL_SCANCODE_1, caps), k('1', 2)},
      {"Ctrl+a", keysym(SDL_SCANCODE_A, ctrl), k(1, 30)},
      {"Ctrl+c", keysym(SDL_SCANCODE_C, ctrl), k(3, 46)},
      {"right Ctrl+z", keysym(SDL_SCANCODE_Z, KMOD_RCTRL), k(26, 44)},
      {"Alt+q", keysym(SDL_SCANCODE_Q, alt), k(0, 16)},
      {"AltGr (right Alt)+m", keysym(SDL_SCANCODE_M, KMOD_RALT), k(0, 50)},
      {"Enter", keysym(SDL_SCANCODE_RETURN, none), k(13, 28)},
      {"Escape", keysym(SDL_SCANCODE_ESCAPE, none), k(27, 1)},
      {"Backspace", keysym(SDL_SCANCODE_BACKSPACE, none), k(8, 14)},
      {"Tab", keysym(SDL_SCANCODE_TAB, none), k(9, 15)},
      {"Shift+Tab", keysym(SDL_SCANCODE_TAB, shift), k(0, 15)},
      {"space", keysym(SDL_SCANCODE_SPACE, none), k(' ', 57)},
      {"Shift+space", keysym(SDL_SCANCODE_SPACE, shift), k(' ', 57)},
      {"1", keysym(SDL_SCANCODE_1, none), k('1', 2)},
      {"Shift+2", keysym(SDL_SCANCODE_2, shift), k('@', 3)},
      {"0", keysym(SDL_SCANCODE_0, none), k('0', 11)},
      {"Ctrl+2", keysym(SDL_SCANCODE_2, ctrl), k(0, 3)},
      {"Ctrl+1 gives nothing", keysym(SDL_SCANCODE_1, ctrl), std::nullopt},
      {"Alt+1", keysym(SDL_SCANCODE_1, alt), k(0, 120)},
      {"Alt+0", keysym(SDL_SCANCODE_0, alt), k(0, 129)},
      {"Alt+minus", keysym(SDL_SCANCODE_MINUS, alt), k(0, 130)},
      {"Alt+equals", keysym(SDL_SCANCODE_EQUALS, alt), k(0, 131)},
      {"Shift+minus", keysym(SDL_SCANCODE_MINUS, shift), k('_', 12)},
      {"slash", keysym(SDL_SCANCODE_SLASH, none), k('/', 53)},
      {"the UK # key is the US backslash key", keysym(SDL_SCANCODE_NONUSHASH, none), k('\\', 43)},
      {"F1", keysym(SDL_SCANCODE_F1, none), k(0, 59)},
      {"F10", keysym(SDL_SCANCODE_F10, none), k(0, 68)},
      {"F11", keysym(SDL_SCANCODE_F11, none), k(0, 133)},
      {"Shift+F1", keysym(SDL_SCANCODE_F1, shift), k(0, 84)},
      {"Ctrl+F10", keysym(SDL_SCANCODE_F10, ctrl), k(0, 103)},
      {"Alt+F1", keysym(SDL_SCANCODE_F1, alt), k(0, 104)},
      {"Shift+F12", keysym(SDL_SCANCODE_F12, shift), k(0, 136)},
      {"Alt+F12", keysym(SDL_SCANCODE_F12, alt), k(0, 140)},
      {"Home", keysym(SDL_SCANCODE_HOME, none), k(0xE0, 71)},
      {"Up", keysym(SDL_SCANCODE_UP, none), k(0xE0, 72)},
      {"PgUp", keysym(SDL_SCANCODE_PAGEUP, none), k(0xE0, 73)},
      {"Left", keysym(SDL_SCANCODE_LEFT, none), k(0xE0, 75)},
      {"Right", keysym(SDL_SCANCODE_RIGHT, none), k(0xE0, 77)},
      {"End", keysym(SDL_SCANCODE_END, none), k(0xE0, 79)},
      {"Down", keysym(SDL_SCANCODE_DOWN, none), k(0xE0, 80)},
      {"PgDn", keysym(SDL_SCANCODE_PAGEDOWN, none), k(0xE0, 81)},
      {"Insert", keysym(SDL_SCANCODE_INSERT, none), k(0xE0, 82)},
      {"Delete", keysym(SDL_SCANCODE_DELETE, none), k(0xE0, 83)},
      {"Ctrl+Left", keysym(SDL_SCANCODE_LEFT, ctrl), k(0xE0, 115)},
      {"Ctrl+PgUp", keysym(SDL_SCANCODE_PAGEUP, ctrl), k(0xE0, 132)},
      {"Ctrl+Home", keysym(SDL_SCANCODE_HOME, ctrl), k(0xE0, 119)},
      {"Ctrl+PrtSc", keysym(SDL_SCANCODE_PRINTSCREEN, ctrl), k(0, 114)},
      {"PrtSc alone gives nothing", keysym(SDL_SCANCODE_PRINTSCREEN, none), std::nullopt},
      {"Ctrl+Break", keysym(SDL_SCANCODE_PAUSE, ctrl), k(0, 0)},
      {"keypad 7 with Num Lock", keysym(SDL_SCANCODE_KP_7, num), k('7', 71)},
      {"keypad 7 without Num Lock is Home", keysym(SDL_SCANCODE_KP_7, none), k(0xE0, 71)},
      {"keypad 7 with Num Lock and Shift is Home", keysym(SDL_SCANCODE_KP_7, num | shift), k(0xE0, 71)},
      {"keypad 7 with Shift alone", keysym(SDL_SCANCODE_KP_7, shift), k('7', 71)},
      {"keypad 0 without Num Lock is Insert", keysym(SDL_SCANCODE_KP_0, none), k(0xE0, 82)},
      {"keypad period without Num Lock is Delete", keysym(SDL_SCANCODE_KP_PERIOD, none), k(0xE0, 83)},
      {"keypad 5 without Num Lock gives nothing", keysym(SDL_SCANCODE_KP_5, none), std::nullopt},
      {"keypad Enter", keysym(SDL_SCANCODE_KP_ENTER, num), k(13, 0xE0)},
      {"keypad plus", keysym(SDL_SCANCODE_KP_PLUS, none), k('+', 78)},
      {"a letter of the user's layout (AZERTY a)", keysym(SDL_SCANCODE_Q, none, SDLK_a), k('a', 30)},
      {"a letter of a non-Latin layout falls back to the key's place",
       keysym(SDL_SCANCODE_A, none, static_cast<SDL_Keycode>(0x444)), k('a', 30)},
      {"a Shift key alone gives nothing", keysym(SDL_SCANCODE_LSHIFT, shift), std::nullopt},
      {"the Windows key gives nothing", keysym(SDL_SCANCODE_LGUI, KMOD_LGUI), std::nullopt},
      {"F13 gives nothing", keysym(SDL_SCANCODE_F13, none), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto got = windowKeystroke(row.key);
    // A mismatch here leaves the whole test, so later rows are not tried; the trace tells which
    // row it was.
    ASSERT_EQ(got.has_value(), row.expected.has_value());
    // Past the assertion, both sides hold a keystroke or neither does.
    if (got) {
      EXPECT_EQ(got->code, row.expected->code);
      EXPECT_EQ(got->scan, row.expected->scan);
    }
  }
}

// Either Alt key counts, but the Enter must be the main one: the keypad's Enter with Alt is
// refused.
TEST(WindowKeys, AltEnterTogglesFullscreenAndNothingElseDoes) {
  EXPECT_TRUE(togglesFullscreen(keysym(SDL_SCANCODE_RETURN, alt)));
  EXPECT_TRUE(togglesFullscreen(keysym(SDL_SCANCODE_RETURN, KMOD_RALT)));
  EXPECT_FALSE(togglesFullscreen(keysym(SDL_SCANCODE_RETURN, none)));
  EXPECT_FALSE(togglesFullscreen(keysym(SDL_SCANCODE_RETURN, ctrl)));
  EXPECT_FALSE(togglesFullscreen(keysym(SDL_SCANCODE_KP_ENTER, alt)));
  EXPECT_FALSE(togglesFullscreen(keysym(SDL_SCANCODE_F, alt)));
}

// What the demo's key poll makes of the window's keystrokes.
TEST(WindowKeys, ThePollSeesCharactersRecognisedExtendedKeysAndDropsTheRest) {
  const struct {
    const char* what;
    SDL_Keysym key;
    // Extended keys are polled as a zero byte and the scan code. Those rows give the length 2,
    // since a plain literal would end at the zero and leave an empty string.
    std::string poll;
  } rows[] = {
      {"space", keysym(SDL_SCANCODE_SPACE, none), " "},
      {"Ctrl+c", keysym(SDL_SCANCODE_C, ctrl), "\x03"},
      {"F1", keysym(SDL_SCANCODE_F1, none), std::string("\0\x3B", 2)},
      {"Home", keysym(SDL_SCANCODE_HOME, none), std::string("\0\x47", 2)},
      {"Ctrl+2", keysym(SDL_SCANCODE_2, ctrl), std::string("\0\x03", 2)},
      {"Alt+Home, not recognised", keysym(SDL_SCANCODE_HOME, alt), ""},
      {"Ctrl+Up, not recognised", keysym(SDL_SCANCODE_UP, ctrl), ""},
      {"Ctrl+Break", keysym(SDL_SCANCODE_PAUSE, ctrl), ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Keyboard keyboard;
    // Hides the function k inside this loop.
    const auto k = windowKeystroke(row.key);
    // Rows that expect "" must still translate to a keystroke, which shows that the poll drops
    // them and not the translation.
    ASSERT_TRUE(k.has_value());
    keyboard.buffer().push(*k);
    EXPECT_EQ(keyboard.pollKey(), row.poll);
    // A second poll finds nothing, so the first used up the entry, dropped or not.
    EXPECT_EQ(keyboard.pollKey(), "");
  }
}

}  // namespace
}  // namespace firedemo
