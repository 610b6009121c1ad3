#include "platform/web/page_keys.hpp"

#include <gtest/gtest.h>

namespace firedemo::web {
namespace {

using keymap::PcKey;

struct KeyCase {
  const char* code;
  const char* key;
  std::optional<PcKey> expected;
};

TEST(PageKeys, KeysOfTheBrowserAsPcKeys) {
  const KeyCase cases[] = {
      {"KeyA", "a", PcKey::A},
      {"KeyQ", "a", PcKey::A},         // a French layout: the letter it types
      {"KeyZ", "Z", PcKey::Z},
      {"KeyA", "\xC3\xA5", PcKey::A},  // Alt with a letter types something else: its position
      {"Digit0", "0", PcKey::Digit0},
      {"Digit7", "&", PcKey::Digit7},
      {"F1", "F1", PcKey::F1},
      {"F9", "F9", PcKey::F9},
      {"F12", "F12", PcKey::F12},
      {"Quote", "'", PcKey::Apostrophe},
      {"Equal", "=", PcKey::Equals},
      {"IntlHash", "#", PcKey::Backslash},
      {"Space", " ", PcKey::Space},
      {"ArrowDown", "ArrowDown", PcKey::Down},
      {"Numpad7", "7", PcKey::Keypad7},        // Num Lock on
      {"Numpad7", "Home", PcKey::Home},        // Num Lock off
      {"Numpad0", "Insert", PcKey::Insert},
      {"NumpadDecimal", ".", PcKey::KeypadPeriod},
      {"NumpadDecimal", "Delete", PcKey::Delete},
      {"NumpadEnter", "Enter", PcKey::KeypadEnter},
      {"Numpad5", "Clear", std::nullopt},
      {"ShiftLeft", "Shift", std::nullopt},
      {"IntlBackslash", "<", std::nullopt},    // no such key on a US PC keyboard
      {"F13", "F13", std::nullopt},
      {"", "Unidentified", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pcKeyOf({.code = c.code, .key = c.key}), c.expected) << c.code << " " << c.key;
}

TEST(PageKeys, WhatThePageDoesWithAKey) {
  struct ActionCase {
    PageKeyEvent event;
    std::optional<Keystroke> keystroke;
    bool preventDefault, toggleFullscreen;
  };
  const ActionCase cases[] = {
      // Keys the page keeps to the demo: nothing scrolls, moves the focus or opens a find bar.
      {{.code = "Space", .key = " "}, Keystroke{' ', 57}, true, false},
      {{.code = "ArrowDown", .key = "ArrowDown"}, Keystroke{0xE0, 80}, true, false},
      {{.code = "PageDown", .key = "PageDown"}, Keystroke{0xE0, 81}, true, false},
      {{.code = "Tab", .key = "Tab"}, Keystroke{9, 15}, true, false},
      {{.code = "Slash", .key = "/"}, Keystroke{'/', 53}, true, false},
      {{.code = "KeyA", .key = "A", .shift = true}, Keystroke{'A', 30}, true, false},
      // Read by the demo, but the browser's own meaning stays.
      {{.code = "KeyC", .key = "c", .ctrl = true}, Keystroke{3, 46}, false, false},
      {{.code = "KeyR", .key = "r", .ctrl = true}, Keystroke{0x12, 19}, false, false},
      {{.code = "ArrowLeft", .key = "ArrowLeft", .alt = true}, Keystroke{0, 155}, false, false},
      {{.code = "F5", .key = "F5"}, Keystroke{0, 63}, false, false},
      {{.code = "Escape", .key = "Escape"}, Keystroke{27, 1}, false, false},
      // The system's.
      {{.code = "KeyR", .key = "r", .meta = true}, std::nullopt, false, false},
      // Alt+Enter is the page's fullscreen key and never reaches the demo.
      {{.code = "Enter", .key = "Enter", .alt = true}, std::nullopt, true, true},
      {{.code = "Enter", .key = "Enter"}, Keystroke{13, 28}, true, false},
      // Ctrl with a digit other than 2 or 6 gives nothing on a PC.
      {{.code = "Digit1", .key = "1", .ctrl = true}, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    const auto action = pageKeyAction(c.event);
    EXPECT_EQ(action.keystroke, c.keystroke) << c.event.code;
    EXPECT_EQ(action.preventDefault, c.preventDefault) << c.event.code;
    EXPECT_EQ(action.toggleFullscreen, c.toggleFullscreen) << c.event.code;
  }
}

}  // namespace
}  // namespace firedemo::web
