/*
 * Finds the PC key of a browser key event by trying the typed letter first, then the numbered
 * positions, then the keypad, then a table of names; the first match wins. pageKeyAction builds on
 * that key to decide whether the event toggles full screen, what keystroke it gives and whether
 * the browser may still act on it. Nothing is kept between events.
 */
#include "platform/web/page_keys.hpp"

#include <array>
#include <utility>

namespace firedemo::web {
namespace {

using keymap::KeyModifiers;
using keymap::PcKey;

// Counts on PcKey numbering its letters, digits, F1 to F9 and keypad digits each in an unbroken
// ascending run: offset(PcKey::F1, 2) must be F3.
PcKey offset(PcKey first, int n) { return static_cast<PcKey>(static_cast<int>(first) + n); }

// "<prefix><one character from first to last>": the character's offset.
std::optional<int> numbered(std::string_view s, std::string_view prefix, char first, char last) {
  // The exact length keeps longer names out: "F1" gives 0 for the prefix "F", but "F10" is refused
  // here and found in namedKeys instead.
  if (s.size() != prefix.size() + 1 || !s.starts_with(prefix)) return std::nullopt;
  const char c = s.back();
  if (c < first || c > last) return std::nullopt;
  return c - first;
}

constexpr std::array<std::pair<std::string_view, PcKey>, 37> namedKeys{{
    {"Minus", PcKey::Minus},           {"Equal", PcKey::Equals},
    {"BracketLeft", PcKey::LeftBracket}, {"BracketRight", PcKey::RightBracket},
    {"Semicolon", PcKey::Semicolon},   {"Quote", PcKey::Apostrophe},
    {"Backquote", PcKey::Grave},       {"Backslash", PcKey::Backslash},
    {"Comma", PcKey::Comma},           {"Period", PcKey::Period},
    {"Slash", PcKey::Slash},           {"Space", PcKey::Space},
    {"Tab", PcKey::Tab},               {"Enter", PcKey::Enter},
    {"Escape", PcKey::Escape},         {"Backspace", PcKey::Backspace},
    {"F10", PcKey::F10},               {"F11", PcKey::F11},
    {"F12", PcKey::F12},               {"Home", PcKey::Home},
    {"ArrowUp", PcKey::Up},            {"PageUp", PcKey::PageUp},
    {"ArrowLeft", PcKey::Left},        {"ArrowRight", PcKey::Right},
    {"End", PcKey::End},               {"ArrowDown", PcKey::Down},
    {"PageDown", PcKey::PageDown},     {"Insert", PcKey::Insert},
    {"Delete", PcKey::Delete},         {"PrintScreen", PcKey::PrintScreen},
    {"Pause", PcKey::Pause},           {"NumpadAdd", PcKey::KeypadPlus},
    {"NumpadSubtract", PcKey::KeypadMinus}, {"NumpadMultiply", PcKey::KeypadMultiply},
    {"NumpadDivide", PcKey::KeypadDivide},  {"NumpadEnter", PcKey::KeypadEnter},
    {"IntlHash", PcKey::Backslash},  // the same PC key
}};

std::optional<PcKey> keypadKey(const PageKeyEvent& e) {
  // The browser applies Num Lock and Shift: a digit or a point means the
  // keypad types, anything else ("Home", "ArrowUp") that it moves.
  const bool types = e.key.size() == 1;
  if (const auto d = numbered(e.code, "Numpad", '0', '9')) {
    if (types) return offset(PcKey::Keypad0, *d);
    constexpr std::array<std::optional<PcKey>, 10> cursor{
        PcKey::Insert, PcKey::End,   PcKey::Down, PcKey::PageDown, PcKey::Left,
        std::nullopt,  PcKey::Right, PcKey::Home, PcKey::Up,       PcKey::PageUp};
    // Keypad 5 moves nothing, so its entry is empty; pcKeyOf then searches namedKeys, which has no
    // "Numpad5" either, and the event gives no key.
    return cursor[*d];
  }
  if (e.code == "NumpadDecimal") return types ? PcKey::KeypadPeriod : PcKey::Delete;
  return std::nullopt;
}

}  // namespace

std::optional<PcKey> pcKeyOf(const PageKeyEvent& e) {
  // The size is in bytes, so only ASCII letters are taken here. A key at "KeyQ" that types "a"
  // gives A; one at "KeyA" that types a letter of several bytes, as UTF-8 has outside ASCII, falls
  // through to its position and gives A too.
  if (e.key.size() == 1) {
    const char c = e.key[0];
    if (c >= 'a' && c <= 'z') return offset(PcKey::A, c - 'a');
    if (c >= 'A' && c <= 'Z') return offset(PcKey::A, c - 'A');
  }
  if (const auto n = numbered(e.code, "Key", 'A', 'Z')) return offset(PcKey::A, *n);
  if (const auto n = numbered(e.code, "Digit", '0', '9')) return offset(PcKey::Digit0, *n);
  if (const auto n = numbered(e.code, "F", '1', '9')) return offset(PcKey::F1, *n);
  if (const auto k = keypadKey(e)) return k;
  for (const auto& [name, key] : namedKeys)
    if (name == e.code) return key;
  return std::nullopt;
}

PageKeyAction pageKeyAction(const PageKeyEvent& e) {
  PageKeyAction action;
  const auto key = pcKeyOf(e);
  if (!key || e.meta) return action;  // the meta key's combinations are the system's
  // Settled before any keystroke is made, so the demo gets none. The keypad's Enter is a PcKey of
  // its own and does not toggle.
  if (*key == PcKey::Enter && e.alt) {
    action.toggleFullscreen = true;
    action.preventDefault = true;
    return action;
  }
  action.keystroke = keymap::pcKeystroke(*key, {.shift = e.shift, .ctrl = e.ctrl, .alt = e.alt, .capsLock = e.capsLock});
  const bool functionKey = static_cast<int>(*key) >= static_cast<int>(PcKey::F1) &&
                           static_cast<int>(*key) <= static_cast<int>(PcKey::F12);
  action.preventDefault = action.keystroke && !e.ctrl && !e.alt && !functionKey && *key != PcKey::Escape;
  return action;
}

}  // namespace firedemo::web
