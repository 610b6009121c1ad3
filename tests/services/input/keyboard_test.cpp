// The key poll over the keystroke buffer and over redirected input, the
// buffer's bound, and string comparison.

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

#include "services/input/keyboard.hpp"
#include "services/runtime/run_time_error.hpp"

namespace firedemo {
namespace {

// Drives Keyboard from its two sources: keystrokes pushed into its buffer by hand, and this
// string-backed ByteSource in place of redirected input. The remaining tests take the parts on
// their own: the queue's capacity, the string comparison and the set of recognised scan codes.
struct StringSource final : ByteSource {
  explicit StringSource(std::string s) : bytes(std::move(s)) {}
  Read readByte() override {
    // next stays put at the end, so further reads give the same answer.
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
    // int{} makes a failure print numbers, as the bytes would otherwise come out as characters.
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
  // All three share one scan code, so the result can only come from the character code.
  for (const char c : std::string("abc")) keyboard.buffer().push({static_cast<std::uint8_t>(c), 0x1E});
  EXPECT_EQ(keyboard.pollKey(), "a");
  EXPECT_EQ(keyboard.pollKey(), "b");
  EXPECT_EQ(keyboard.pollKey(), "c");
  EXPECT_EQ(keyboard.pollKey(), "");
}

TEST(PollKey, RedirectedInputGivesOneBytePerPollThenEnds) {
  for (const bool fails : {false, true}) {
    // The s suffix keeps the zero byte, which makes the input three bytes long.
    StringSource input("a \0"s);
    input.failAtEnd = fails;
    Keyboard keyboard(&input);
    keyboard.buffer().push({'z', 44});  // the buffer is not read
    EXPECT_EQ(keyboard.pollKey(), "a");
    EXPECT_EQ(keyboard.pollKey(), " ");
    EXPECT_EQ(keyboard.pollKey(), std::string(1, '\0'));
    // Still open after the last byte, because the end shows only when the next read finds nothing.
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
  // Pushes 0 to 14 are taken and 15 to 19 refused, so a full queue keeps its oldest keys, 'a' to
  // 'o'.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(q.push({static_cast<std::uint8_t>('a' + i), 0}), i < 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(q.pop()->code, 'a' + i);
  EXPECT_FALSE(q.pop());
  EXPECT_TRUE(q.push({'z', 0}));  // room again
}

TEST(CompareStrings, UnsignedBytesThenLength) {
  EXPECT_EQ(compareStrings(" ", " "), 0);
  EXPECT_LT(compareStrings("", " "), 0);
  EXPECT_GT(compareStrings("  ", " "), 0);
  // As signed chars 0x80 would be -128 and sort first.
  EXPECT_GT(compareStrings("\x80", "\x7f"), 0);
  EXPECT_NE(compareStrings(std::string("\0 ", 2), " "), 0);
}

TEST(ExtendedKeys, RecognisedScanCodes) {
  std::string recognised;
  // An int counter, since an 8-bit one would wrap to 0 before reaching 256.
  for (int s = 0; s < 256; ++s) {
    if (isRecognisedExtendedKey(static_cast<std::uint8_t>(s))) recognised += std::to_string(s) + " ";
  }
  std::string expected = "3 15 ";
  // Both ends are included; gaps such as 74, 76 and 78 must stay unrecognised.
  const std::pair<int, int> ranges[] = {{16, 25}, {30, 38}, {44, 50}, {59, 68}, {71, 73}, {75, 75},
                                        {77, 77}, {79, 140}};
  for (const auto& [lo, hi] : ranges)
    for (int s = lo; s <= hi; ++s) expected += std::to_string(s) + " ";
  // Comparing whole lists catches extra codes as well as absent ones.
  EXPECT_EQ(recognised, expected);
}

}  // namespace
}  // namespace firedemo
