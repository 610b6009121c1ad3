// The PC key table the window and the page share: keys and modifiers to
// the keystrokes a PC keyboard gives.

#include "platform/keymap/pc_keyboard.hpp"

#include <gtest/gtest.h>

using namespace firedemo::keymap;

namespace firedemo {
namespace {

// Each row holds one key with at most one modifier, so pairs such as Ctrl with Alt are not covered
// here. The first number of a result is the character, if the key gives one, and the second goes
// with the key: A gives 30 with or without Shift.
TEST(PcKeyboard, KeysAndModifiersGiveThePcKeystrokes) {
  const KeyModifiers none{}, shift{.shift = true}, ctrl{.ctrl = true}, alt{.alt = true}, caps{.capsLock = true};
  struct Case {
    PcKey key;
    KeyModifiers mods;
    std::optional<Keystroke> result;
  };
  // Without a character the first number is 0, or 0xE0 for Home, Delete, Left and PageUp, and the
  // second may change with the modifier: F1 is 59 alone and 94 with Ctrl. Ctrl with a letter gives
  // its place in the alphabet, so Ctrl+Q is 17. std::nullopt means no keystroke at all, unlike
  // Ctrl+Pause, which gives one of two zeros.
  const Case cases[] = {
      {PcKey::A, none, Keystroke{'a', 30}},       {PcKey::A, shift, Keystroke{'A', 30}},
      {PcKey::A, caps, Keystroke{'A', 30}},       {PcKey::Q, ctrl, Keystroke{17, 16}},
      {PcKey::M, alt, Keystroke{0, 50}},          {PcKey::Space, shift, Keystroke{' ', 57}},
      {PcKey::Enter, none, Keystroke{13, 28}},    {PcKey::Escape, none, Keystroke{27, 1}},
      {PcKey::Backspace, none, Keystroke{8, 14}}, {PcKey::Tab, none, Keystroke{9, 15}},
      {PcKey::Tab, shift, Keystroke{0, 15}},      {PcKey::F1, none, Keystroke{0, 59}},
      {PcKey::F10, shift, Keystroke{0, 93}},      {PcKey::F1, ctrl, Keystroke{0, 94}},
      {PcKey::F10, alt, Keystroke{0, 113}},       {PcKey::F11, none, Keystroke{0, 133}},
      {PcKey::F12, alt, Keystroke{0, 140}},       {PcKey::Digit2, ctrl, Keystroke{0, 3}},
      {PcKey::Digit1, alt, Keystroke{0, 120}},    {PcKey::Digit0, alt, Keystroke{0, 129}},
      {PcKey::Minus, alt, Keystroke{0, 130}},     {PcKey::Equals, alt, Keystroke{0, 131}},
      {PcKey::Digit5, ctrl, std::nullopt},        {PcKey::Home, none, Keystroke{0xE0, 71}},
      {PcKey::Delete, none, Keystroke{0xE0, 83}}, {PcKey::Left, ctrl, Keystroke{0xE0, 115}},
      {PcKey::PageUp, ctrl, Keystroke{0xE0, 132}}, {PcKey::PrintScreen, ctrl, Keystroke{0, 114}},
      {PcKey::PrintScreen, none, std::nullopt},   {PcKey::Pause, ctrl, Keystroke{0, 0}},
      {PcKey::Enter, alt, Keystroke{0, 28}},      {PcKey::Digit9, shift, Keystroke{'(', 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pcKeystroke(c.key, c.mods), c.result) << static_cast<int>(c.key);
  }
  EXPECT_EQ(pcKeystrokeForCharacter('q'), (Keystroke{'q', 16}));
  EXPECT_EQ(pcKeystrokeForCharacter('?'), (Keystroke{'?', 53}));
  // The character 3 is what Ctrl+C types, so it must lead back to the C key's 46.
  EXPECT_EQ(pcKeystrokeForCharacter(3), (Keystroke{3, 46}));
  EXPECT_EQ(pcKeystrokeForCharacter(' '), (Keystroke{' ', 57}));
}

}  // namespace
}  // namespace firedemo
