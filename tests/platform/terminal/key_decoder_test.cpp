// Terminal key bytes to PC keystrokes: one table, each row fed whole, in
// two pieces at every split point, and byte by byte, then followed by the
// lone-Esc timeout.

#include "platform/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace firedemo::terminal;

namespace firedemo {
namespace {

// Checks that the decoder's keystrokes depend on the bytes alone and not on how reads happen to
// cut them. Each table row pairs terminal input with the keystrokes expected; a helper feeds it to
// a fresh decoder in pieces and ends with the timeout, and the result must match for every way of
// cutting. A second test drives one decoder step by step to pin down when keys come out, which the
// table cannot show since it compares only the final list.
struct Case {
  const char* name;
  // A std::string rather than a C string, so that a row can hold a zero byte, as Ctrl-2 does.
  std::string bytes;
  std::vector<Keystroke> keys;
};

// A key with no character: code 0 and the scan code, so ext(59), F1, is {0, 59}. The parameter is
// an int and cast here because narrowing inside the braces would not compile.
constexpr Keystroke ext(int scan) { return {0, static_cast<std::uint8_t>(scan)}; }
// Same as ext but with 0xE0 as the code, which marks the cursor and editing keys: Up is {0xE0,
// 72}.
constexpr Keystroke grey(int scan) { return {0xE0, static_cast<std::uint8_t>(scan)}; }
// Shifted and plain letters differ in code only, 'Z' and 'z' both having scan 44; a character that
// no key is given for has scan 0.
constexpr Keystroke key(int code, int scan) { return {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(scan)}; }

const std::vector<Case>& cases() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<Case> table{
      // characters and control codes
      {"letters and digits", "aZ7", {key('a', 30), key('Z', 44), key('7', 8)}},
      {"space", " ", {key(' ', 57)}},
      {"Ctrl-C is a keystroke", "\x03", {key(3, 46)}},
      {"Enter, Tab, Backspace as sent", "\r\t\x7f\x08", {key(13, 28), key(9, 15), key(8, 14), key(8, 14)}},
      {"Ctrl-2", std::string(1, '\0'), {ext(3)}},
      {"code page 437 character", "\xc3\xa9", {key(0x82, 0)}},
      // function keys: VT, xterm and Linux console forms, with modifiers
      {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
      {"F1 as CSI 11~", "\x1b[11~", {ext(59)}},
      {"F1-F5 Linux console", "\x1b[[A\x1b[[E", {ext(59), ext(63)}},
      {"F5-F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {ext(63), ext(64), ext(68), ext(133), ext(134)}},
      {"Shift, Ctrl, Alt with F1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {ext(84), ext(94), ext(104)}},
      {"Shift, Ctrl, Alt with F12", "\x1b[24;2~\x1b[24;5~\x1b[24;3~", {ext(136), ext(138), ext(140)}},
      {"Ctrl-F10, Alt-F5", "\x1b[21;5~\x1b[15;3~", {ext(103), ext(108)}},
      {"Meta counts as Alt", "\x1b[1;9P", {ext(104)}},
      // cursor and editing keys
      {"arrows as CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {grey(72), grey(80), grey(77), grey(75)}},
      {"arrows as SS3", "\x1bOA\x1bOD", {grey(72), grey(75)}},
      {"Home and End, three forms", "\x1b[H\x1bOF\x1b[1~\x1b[4~", {grey(71), grey(79), grey(71), grey(79)}},
      {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {grey(82), grey(83), grey(73), grey(81)}},
      {"Ctrl with Left, Right, End, Home", "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[1;5H",
       {grey(115), grey(116), grey(117), grey(119)}},
      {"Ctrl with PgUp, PgDn", "\x1b[5;5~\x1b[6;5~", {grey(132), grey(118)}},
      {"Shift-Tab", "\x1b[Z", {ext(15)}},
      // Alt with a key: Esc and the character
      {"Alt with letters", "\x1bx\x1bQ", {ext(45), ext(16)}},
      {"Alt with digits, minus, equals", "\x1b" "1\x1b" "0\x1b-\x1b=", {ext(120), ext(129), ext(130), ext(131)}},
      {"Alt-Shift-O, told from SS3 by the wait", "\x1bO", {ext(24)}},
      // Esc
      {"lone Esc", "\x1b", {key(27, 1)}},
      {"Esc twice", "\x1b\x1b", {key(27, 1), key(27, 1)}},
      {"Esc then an arrow", "\x1b\x1b[A", {key(27, 1), grey(72)}},
      // garbage: consumed whole, nothing from it, the next key intact
      {"terminal report", "\x1b[?1;2ca", {key('a', 30)}},
      {"unknown tilde number", "\x1b[99~a", {key('a', 30)}},
      {"bracketed paste marker", "\x1b[200~b", {key('b', 48)}},
      {"too many parameters", "\x1b[1;2;3;4Ab", {key('b', 48)}},
      {"parameter too large", "\x1b[123456;5Ab", {key('b', 48)}},
      {"overlong parameters", "\x1b[" + std::string(40, '1') + "~c", {key('c', 46)}},
      {"intermediate byte", "\x1b[1 qc", {key('c', 46)}},
      {"modifier out of range", "\x1b[1;77Ac", {key('c', 46)}},
      {"sequence cut by a control byte", "\x1b[1\r", {key(13, 28)}},
      {"sequence cut by Esc", "\x1b[1;\x1b[B", {grey(80)}},
      {"bad UTF-8", "\xff\xc3z\xe2\x82", {key('z', 44)}},
      {"overlong UTF-8", "\xe0\x81\x81q", {key('q', 16)}},
      {"character outside the code page", "\xe2\x82\xac" "q", {key('q', 16)}},
      {"unfinished sequence at the end", "\x1b[1;5", {}},
  };
  return table;
}

// The decoder is new for each call, so nothing held back from one way of cutting can leak into the
// next.
std::vector<Keystroke> decodeInPieces(const std::vector<std::string>& pieces) {
  TerminalKeyDecoder decoder;
  std::vector<Keystroke> out;
  for (const std::string& p : pieces) decoder.feed(p, out);
  // The timeout comes once, after the last piece and never between pieces. It settles what is
  // still held: "\x1bO" becomes Alt-Shift-O, while the unfinished "\x1b[1;5" yields nothing.
  decoder.timeout(out);
  EXPECT_FALSE(decoder.pending());
  return out;
}

TEST(TerminalKeyDecoder, TableWholeSplitAndByteByByte) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeInPieces({c.bytes}), c.keys);
    // Both pieces are non-empty: "\x1b[A" is cut after 1 and after 2 bytes, and a one-byte row
    // skips the loop. A cut after the first byte leaves a lone Esc that must be held for the rest.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      EXPECT_EQ(decodeInPieces({c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.keys) << "split at " << cut;
    }
    std::vector<std::string> bytes;
    // The count-and-character constructor makes a one-byte string even of a zero byte.
    for (const char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(decodeInPieces(bytes), c.keys) << "byte by byte";
  }
}

TEST(TerminalKeyDecoder, SequenceWaitsForItsEndAndEscWaitsForTheTimeout) {
  TerminalKeyDecoder decoder;
  std::vector<Keystroke> out;
  decoder.feed("\x1b[1;", out);
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(out.empty());
  // Parameter 5 is Ctrl and C is Right; the final byte completes the key at once, with no timeout
  // needed.
  decoder.feed("5C", out);
  EXPECT_EQ(out, (std::vector<Keystroke>{grey(116)}));
  EXPECT_FALSE(decoder.pending());

  // The decoder appends to the list, so the earlier key has to go before the next comparison.
  out.clear();
  decoder.feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(decoder.pending());
  // Without this call the x would join the held Esc and give Alt-x, ext(45), as in the table.
  decoder.timeout(out);
  decoder.feed("x", out);  // after the wait: Esc, then a plain x, not Alt-x
  EXPECT_EQ(out, (std::vector<Keystroke>{key(27, 1), key('x', 45)}));
}

}  // namespace
}  // namespace firedemo
