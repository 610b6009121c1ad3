/*
 * Translates between keys, characters and keystrokes, each keystroke a pair of a character code
 * and a scan code, using constant tables and no state. pcKeystroke starts from a key with its
 * modifiers; the other two functions start from a character and find a keystroke or a key. The
 * tables serve both the forward and the reverse lookups, so a changed entry affects both.
 */
#include "platform/keymap/pc_keyboard.hpp"

#include <array>

namespace firedemo::keymap {
namespace {

// Main-block keys of the US layout: scan code, plain and shifted character,
// and the Ctrl character (0 = none).
struct MainKey {
  std::uint8_t scan;
  char plain, shifted;
  std::uint8_t ctrl;
};

// Indexed by the letter's place from A = 0: S, at 18, has scan code 31.
constexpr std::array<std::uint8_t, 26> letterScan{
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};
// Indexed by the digit on the key, so ')' stands first, for 0, and '@' is at 2.
constexpr char digitShifted[] = ")!@#$%^&*(";

// A scan code of 0 marks a key that is not in this table; pcKeystroke relies on it to report no
// keystroke.
constexpr MainKey mainKey(PcKey key) {
  switch (key) {
    case PcKey::Minus: return {12, '-', '_', 0x1F};
    case PcKey::Equals: return {13, '=', '+', 0};
    case PcKey::LeftBracket: return {26, '[', '{', 0x1B};
    case PcKey::RightBracket: return {27, ']', '}', 0x1D};
    case PcKey::Semicolon: return {39, ';', ':', 0};
    case PcKey::Apostrophe: return {40, '\'', '"', 0};
    case PcKey::Grave: return {41, '`', '~', 0};
    case PcKey::Backslash: return {43, '\\', '|', 0x1C};
    case PcKey::Comma: return {51, ',', '<', 0};
    case PcKey::Period: return {52, '.', '>', 0};
    case PcKey::Slash: return {53, '/', '?', 0};
    default: return {0, 0, 0, 0};
  }
}

// The character code 0 tells the reader that the scan code alone identifies the key; grey marks
// its keys with 0xE0 instead.
constexpr Keystroke extended(int scan) { return {0, static_cast<std::uint8_t>(scan)}; }
constexpr Keystroke grey(int scan) { return {0xE0, static_cast<std::uint8_t>(scan)}; }
constexpr Keystroke ch(int code, int scan) {
  return {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(scan)};
}

// The subtraction, like the range test below, needs PcKey to list each run of keys in order and
// without gaps, since the result indexes tables.
int index(PcKey key, PcKey first) { return static_cast<int>(key) - static_cast<int>(first); }
bool within(PcKey key, PcKey first, PcKey last) {
  return static_cast<int>(key) >= static_cast<int>(first) && static_cast<int>(key) <= static_cast<int>(last);
}

// Alt wins over Ctrl, and Ctrl over Shift. Ctrl-C has i = 2 and gives character 3 with scan code
// 46. Shift and Caps Lock cancel each other out, so both together give a small letter.
std::optional<Keystroke> letter(int i, KeyModifiers m) {
  const std::uint8_t scan = letterScan[i];
  if (m.alt) return extended(scan);
  if (m.ctrl) return ch(i + 1, scan);
  const bool upper = m.shift != m.capsLock;
  return ch((upper ? 'A' : 'a') + i, scan);
}

// Keys 1 to 9 have scan codes 2 to 10 and 0 has 11, as it lies to the right of 9. With Alt they
// run from 120 for 1 to 129 for 0. With Ctrl only 2 and 6 produce anything. Caps Lock plays no
// part.
std::optional<Keystroke> digit(int d, KeyModifiers m) {
  const int scan = d == 0 ? 11 : d + 1;
  if (m.alt) return extended(d == 0 ? 129 : 119 + d);
  if (m.ctrl) {
    if (d == 2) return extended(3);
    if (d == 6) return ch(0x1E, 7);
    return std::nullopt;
  }
  return ch(m.shift ? digitShifted[d] : '0' + d, scan);
}

// F1 to F10 take four runs of ten codes: plain from 59, Shift from 84, Ctrl from 94 and Alt from
// 104, so Shift-F5 is 88. F11 and F12 take pairs from 133 in the same order of modifiers.
std::optional<Keystroke> functionKey(int n, KeyModifiers m) {  // n = 1..12
  if (n <= 10) {
    if (m.alt) return extended(103 + n);
    if (m.ctrl) return extended(93 + n);
    if (m.shift) return extended(83 + n);
    return extended(58 + n);
  }
  const int k = n - 11;  // 0 for F11, 1 for F12
  if (m.alt) return extended(139 + k);
  if (m.ctrl) return extended(137 + k);
  if (m.shift) return extended(135 + k);
  return extended(133 + k);
}

struct GreyKey {
  std::uint8_t scan, ctrlScan, altScan;
};

// Whatever is not listed comes out as Delete, so the caller must first check that the key lies
// between Home and Delete.
GreyKey greyKey(PcKey key) {
  switch (key) {
    case PcKey::Home: return {71, 119, 151};
    case PcKey::Up: return {72, 141, 152};
    case PcKey::PageUp: return {73, 132, 153};
    case PcKey::Left: return {75, 115, 155};
    case PcKey::Right: return {77, 116, 157};
    case PcKey::End: return {79, 117, 159};
    case PcKey::Down: return {80, 145, 160};
    case PcKey::PageDown: return {81, 118, 161};
    case PcKey::Insert: return {82, 146, 162};
    default: return {83, 147, 163};  // Delete
  }
}

}  // namespace

// The runs of keys are tested first, then the single keys, and the punctuation table comes last.
// An empty result means that the combination types nothing.
std::optional<Keystroke> pcKeystroke(PcKey key, KeyModifiers m) {
  if (within(key, PcKey::A, PcKey::Z)) return letter(index(key, PcKey::A), m);
  if (within(key, PcKey::Digit0, PcKey::Digit9)) return digit(index(key, PcKey::Digit0), m);
  if (within(key, PcKey::F1, PcKey::F12)) return functionKey(index(key, PcKey::F1) + 1, m);
  if (within(key, PcKey::Home, PcKey::Delete)) {
    const GreyKey g = greyKey(key);
    if (m.alt) return extended(g.altScan);
    if (m.ctrl) return grey(g.ctrlScan);
    return grey(g.scan);
  }
  if (within(key, PcKey::Keypad0, PcKey::Keypad9)) {
    // Indexed by digit: 5 has scan code 76. Modifiers are ignored here, so these keys give digits
    // even with Alt or Ctrl.
    constexpr std::array<std::uint8_t, 10> scan{82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    const int d = index(key, PcKey::Keypad0);
    return ch('0' + d, scan[d]);
  }
  switch (key) {
    case PcKey::Space: return ch(' ', 57);
    case PcKey::Tab:
      if (m.alt) return extended(165);
      if (m.ctrl) return extended(148);
      if (m.shift) return extended(15);
      return ch(9, 15);
    case PcKey::Enter:
      if (m.alt) return extended(28);
      if (m.ctrl) return ch(10, 28);
      return ch(13, 28);
    case PcKey::Escape:
      if (m.alt) return extended(1);
      return ch(27, 1);
    case PcKey::Backspace:
      if (m.alt) return extended(14);
      if (m.ctrl) return ch(0x7F, 14);
      return ch(8, 14);
    case PcKey::PrintScreen:
      if (m.ctrl) return extended(114);
      return std::nullopt;
    case PcKey::Pause:
      if (m.ctrl) return extended(0);  // Ctrl-Break
      return std::nullopt;
    case PcKey::KeypadPeriod: return ch('.', 83);
    case PcKey::KeypadPlus: return ch('+', 78);
    case PcKey::KeypadMinus: return ch('-', 74);
    case PcKey::KeypadMultiply: return ch('*', 55);
    case PcKey::KeypadDivide: return ch('/', 0xE0);
    // The 0xE0 in the scan code's place tells this key from the main Enter, which has 28.
    case PcKey::KeypadEnter: return ch(m.ctrl ? 10 : 13, 0xE0);
    default: break;
  }
  const MainKey k = mainKey(key);
  if (k.scan == 0) return std::nullopt;
  if (m.alt) {
    // The Alt codes of these two keys carry on from Alt-0's 129; the other punctuation keys keep
    // their own scan code.
    if (key == PcKey::Minus) return extended(130);
    if (key == PcKey::Equals) return extended(131);
    return extended(k.scan);
  }
  if (m.ctrl) {
    if (k.ctrl == 0) return std::nullopt;
    return ch(k.ctrl, k.scan);
  }
  return ch(m.shift ? k.shifted : k.plain, k.scan);
}

Keystroke pcKeystrokeForCharacter(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return ch(c, letterScan[c - 'a']);
  if (c >= 'A' && c <= 'Z') return ch(c, letterScan[c - 'A']);
  if (c >= '0' && c <= '9') return ch(c, c == '0' ? 11 : c - '0' + 1);
  // These control codes must be settled before the Ctrl-letter range below, which would otherwise
  // give 8 the scan code of H and 13 that of M.
  switch (c) {
    case ' ': return ch(c, 57);
    case 8: return ch(c, 14);
    case 9: return ch(c, 15);
    case 13: return ch(c, 28);
    case 10: return ch(c, 28);
    case 27: return ch(c, 1);
    case 0x7F: return ch(c, 14);
    case 0x1C: return ch(c, 43);
    case 0x1D: return ch(c, 27);
    case 0x1E: return ch(c, 7);
    case 0x1F: return ch(c, 12);
    default: break;
  }
  if (c >= 1 && c <= 26) return ch(c, letterScan[c - 1]);
  for (int d = 0; d < 10; ++d) {
    if (c == static_cast<std::uint8_t>(digitShifted[d])) return ch(c, d == 0 ? 11 : d + 1);
  }
  // Only keys numbered from Minus to Slash are searched, so a punctuation key added to mainKey
  // must lie in that range to be found.
  for (int k = static_cast<int>(PcKey::Minus); k <= static_cast<int>(PcKey::Slash); ++k) {
    const MainKey m = mainKey(static_cast<PcKey>(k));
    if (c == static_cast<std::uint8_t>(m.plain) || c == static_cast<std::uint8_t>(m.shifted)) return ch(c, m.scan);
  }
  // A character on none of these keys, such as a byte of 0x80 or more, keeps its code with scan
  // code 0.
  return ch(c, 0);
}

std::optional<TypedKey> pcKeyForCharacter(std::uint8_t c) {
  const KeyModifiers none{};
  const KeyModifiers shift{.shift = true};
  const KeyModifiers ctrl{.ctrl = true};
  const auto offset = [](PcKey first, int n) { return static_cast<PcKey>(static_cast<int>(first) + n); };
  if (c >= 'a' && c <= 'z') return TypedKey{offset(PcKey::A, c - 'a'), none};
  if (c >= 'A' && c <= 'Z') return TypedKey{offset(PcKey::A, c - 'A'), shift};
  if (c >= '0' && c <= '9') return TypedKey{offset(PcKey::Digit0, c - '0'), none};
  // 8, 9 and 13 are left for Backspace, Tab and Enter below. 10 is not, so it becomes Ctrl-J,
  // although pcKeystrokeForCharacter gives it Enter's scan code.
  if (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 13) return TypedKey{offset(PcKey::A, c - 1), ctrl};
  for (int d = 0; d < 10; ++d) {
    if (c == static_cast<std::uint8_t>(digitShifted[d])) return TypedKey{offset(PcKey::Digit0, d), shift};
  }
  for (int k = static_cast<int>(PcKey::Minus); k <= static_cast<int>(PcKey::Slash); ++k) {
    const auto key = static_cast<PcKey>(k);
    const MainKey m = mainKey(key);
    if (c == static_cast<std::uint8_t>(m.plain)) return TypedKey{key, none};
    if (c == static_cast<std::uint8_t>(m.shifted)) return TypedKey{key, shift};
    // In the table 0 means no Ctrl character; without the first test, character 0 would match a
    // key such as Equals and never reach Ctrl-2 below.
    if (m.ctrl != 0 && m.ctrl != 0x1B && c == m.ctrl) return TypedKey{key, ctrl};  // Ctrl-[ is Esc
  }
  switch (c) {
    case ' ': return TypedKey{PcKey::Space, none};
    case 0: return TypedKey{PcKey::Digit2, ctrl};
    // Many terminals send 8 for Ctrl-Backspace and 0x7F for Backspace, which is the pairing used
    // here; pcKeystroke gives the two codes the other way round.
    case 8: return TypedKey{PcKey::Backspace, ctrl};
    case 9: return TypedKey{PcKey::Tab, none};
    case 13: return TypedKey{PcKey::Enter, none};
    case 0x7F: return TypedKey{PcKey::Backspace, none};
    case 0x1E: return TypedKey{PcKey::Digit6, ctrl};
    default: return std::nullopt;
  }
}

}  // namespace firedemo::keymap
