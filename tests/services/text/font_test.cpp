// The glyph table against the console font it was made from, decoded here
// from the installed file: every character code, in code-page-437 order.

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "services/text/text.hpp"
#include "tests/support/console_font.hpp"

namespace firedemo {
namespace {

// The character code-page 437 shows for a code: the pictures of the control
// codes 1-31 and of 127, ASCII from 32 to 126, and above 127 what the C
// library's CP437 converter gives. Code 0 shows nothing.
char32_t cp437CodePoint(unsigned code) {
  static const std::u32string pictures = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  if (code == 0) return 0;
  if (code < 32) return pictures[code];
  if (code == 127) return U'⌂';
  if (code < 127) return code;
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no CP437 converter";
    return 0;
  }
  char in = static_cast<char>(code);
  unsigned char out[4] = {};
  char *inp = &in, *outp = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) {
    ADD_FAILURE() << "CP437 has no character " << code;
    return 0;
  }
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

TEST(Font, EveryGlyphIsTheConsoleFontsForItsCodePage437Character) {
  testing::ConsoleFont font;
  try {
    font = testing::readConsoleFont();
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  for (unsigned code = 0; code < 256; ++code) {
    const char32_t point = cp437CodePoint(code);
    const auto want = point == 0 ? testing::ConsoleFont::Rows{} : font[point];
    const Glyph& have = glyphFor(static_cast<std::uint8_t>(code));
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(have[r], want[r]) << "code " << code << " (U+" << std::hex << static_cast<unsigned>(point)
                                  << "), row " << std::dec << r;
    }
  }
}

}  // namespace
}  // namespace firedemo
