// The key poll over the keystroke buffer and over redirected input, the
// buffer's bound, string comparison, and the shared PC key table.

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

#include "platform/keymap/pc_keyboard.hpp"
#include "services/input/keyboard.hpp"
#include "services/runtime/run_time_error.hpp"

using namespace firedemo::keymap;

namespace firedemo {
namespace {

struct StringSource final : ByteSource {
  explicit StringSource(std::string s) : bytes(std::move(s)) {}
  Read readByte() override {
    if (next == bytes.size()) return {failAtEnd ? Read::Kind::failed : Read::Kind::end, 0, "Is a directory"};
    return {Read::Kind::byte, static_cast<std::uint8_t>(bytes[next++]), {}};
  }
  bool failAtEnd = false;
  std::string bytes;
  std::size_t next = 0;
};

TEST(PollKey, TranslatesEachKindOfKeystroke) {
  struct Case {
    Keystroke key;
    std::string result;
  };
  const Case cases[] = {
      {{' ', 57}, " "},
      {{3, 46}, "\x03"},                       // Ctrl-C is a plain character
      {{0, 59}, std::string("\0;", 2)},        // F1
      {{0xE0, 72}, std::string("\0H", 2)},     // grey Up
      {{0, 3}, std::string("\0\x03", 2)},      // Ctrl-2
      {{0, 140}, std::string("\0\x8c", 2)},    // Alt-F12
      {{0, 28}, ""},                           // Alt-Enter: not recognised, used up
      {{0xE0, 141}, ""},                       // Ctrl-Up: not recognised
      {{0xE0, 0}, "\xe0"},                     // a character 224 typed with Alt and the keypad
  };
  for (const Case& c : cases) {
    Keyboard keyboard;
    keyboard.buffer().push(c.key);
    EXPECT_EQ(keyboard.pollKey(), c.result) << int{c.key.code} << "/" << int{c.key.scan};
    EXPECT_TRUE(keyboard.buffer().empty());
  }
}

TEST(PollKey, EmptyBufferAndCtrlBreakGiveNothingWithoutWaiting) {
  Keyboard keyboard;
  EXPECT_EQ(keyboard.pollKey(), "");
  keyboard.buffer().push({0, 0});  // the Ctrl-Break entry is skipped ...
  keyboard.buffer().push({'x', 45});
  EXPECT_EQ(keyboard.pollKey(), "x");  // ... and the poll goes on to the next key
  keyboard.buffer().push({0, 0});
  EXPECT_EQ(keyboard.pollKey(), "");
}

TEST(PollKey, TypedAheadKeysComeOnePerPollInOrder) {
  Keyboard keyboard;
  for (const char c : std::string("abc")) keyboard.buffer().push({static_cast<std::uint8_t>(c), 0x1E});
  EXPECT_EQ(keyboard.pollKey(), "a");
  EXPECT_EQ(keyboard.pollKey(), "b");
  EXPECT_EQ(keyboard.pollKey(), "c");
  EXPECT_EQ(keyboard.pollKey(), "");
}

TEST(PollKey, RedirectedInputGivesOneBytePerPollThenEnds) {
  for (const bool fails : {false, true}) {
    StringSource input("a \0"s);
    input.failAtEnd = fails;
    Keyboard keyboard(&input);
    keyboard.buffer().push({'z', 44});  // the buffer is not read
    EXPECT_EQ(keyboard.pollKey(), "a");
    EXPECT_EQ(keyboard.pollKey(), " ");
    EXPECT_EQ(keyboard.pollKey(), std::string(1, '\0'));
    EXPECT_EQ(keyboard.input(), Keyboard::Input::open);
    EXPECT_EQ(keyboard.pollKey(), "");
    EXPECT_EQ(keyboard.input(), fails ? Keyboard::Input::failed : Keyboard::Input::ended);
    EXPECT_EQ(keyboard.inputProblem(), fails ? "Is a directory" : "");
    EXPECT_EQ(keyboard.pollKey(), "");  // nothing more is read
    EXPECT_EQ(input.next, 3u);
  }
}

TEST(KeystrokeQueue, HoldsFifteenAndDropsTheRest) {
  KeystrokeQueue q;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(q.push({static_cast<std::uint8_t>('a' + i), 0}), i < 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(q.pop()->code, 'a' + i);
  EXPECT_FALSE(q.pop());
  EXPECT_TRUE(q.push({'z', 0}));  // room again
}

TEST(CompareStrings, UnsignedBytesThenLength) {
  EXPECT_EQ(compareStrings(" ", " "), 0);
  EXPECT_LT(compareStrings("", " "), 0);
  EXPECT_GT(compareStrings("  ", " "), 0);
  EXPECT_GT(compareStrings("\x80", "\x7f"), 0);
  EXPECT_NE(compareStrings(std::string("\0 ", 2), " "), 0);
}

TEST(ExtendedKeys, RecognisedScanCodes) {
  std::string recognised;
  for (int s = 0; s < 256; ++s) {
    if (isRecognisedExtendedKey(static_cast<std::uint8_t>(s))) recognised += std::to_string(s) + " ";
  }
  std::string expected = "3 15 ";
  const std::pair<int, int> ranges[] = {{16, 25}, {30, 38}, {44, 50}, {59, 68}, {71, 73}, {75, 75},
                                        {77, 77}, {79, 140}};
  for (const auto& [lo, hi] : ranges)
    for (int s = lo; s <= hi; ++s) expected += std::to_string(s) + " ";
  EXPECT_EQ(recognised, expected);
}

TEST(PcKeyboard, KeysAndModifiersGiveThePcKeystrokes) {
  const KeyModifiers none{}, shift{.shift = true}, ctrl{.ctrl = true}, alt{.alt = true}, caps{.capsLock = true};
  struct Case {
    PcKey key;
    KeyModifiers mods;
    std::optional<Keystroke> result;
  };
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
  EXPECT_EQ(pcKeystrokeForCharacter(3), (Keystroke{3, 46}));
  EXPECT_EQ(pcKeystrokeForCharacter(' '), (Keystroke{' ', 57}));
}

}  // namespace
}  // namespace firedemo
