// Choosing the picture from the terminal's replies: a table of replies fed
// whole, split at every byte and byte by byte through the key decoder, with
// keys typed among them, the colour replies too; the pixel sizes and the
// image layout.

#include "platform/terminal/terminal_graphics.hpp"
#include "platform/terminal/terminal_modes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keymap/pc_keyboard.hpp"

using namespace firedemo::terminal;

namespace firedemo {
namespace {

const std::string kittyOk = "\x1b_Gi=31;OK\x1b\\";
const std::string kittyRefused = "\x1b_Gi=31;ENOTSUPPORTED:unsupported\x1b\\";
const std::string attributes = "\x1b[?62;22c";
const std::string sixelAttributes = "\x1b[?63;1;2;3;4;6;9;15;16;22;28c";

std::vector<Keystroke> typed(std::string_view text) {
  std::vector<Keystroke> keys;
  for (const char c : text) keys.push_back(keymap::pcKeystrokeForCharacter(static_cast<std::uint8_t>(c)));
  return keys;
}

struct Fed {
  TerminalReplies replies;
  std::vector<Keystroke> keys;
  bool stillExpecting;
};

Fed feed(const std::vector<std::string_view>& pieces) {
  TerminalKeyDecoder decoder;
  decoder.expectReplies();
  Fed fed;
  for (const auto piece : pieces) decoder.feed(piece, fed.keys);
  fed.stillExpecting = decoder.expectingReplies();
  fed.replies = decoder.replies();
  return fed;
}

TEST(TerminalGraphics, RepliesChooseThePictureInAnySplitWithKeysKept) {
  struct Case {
    const char* name;
    std::string bytes;
    TerminalGraphics chosen;
    std::string keys;  // the characters typed among the replies
    bool ended = true;  // the attributes came: no more replies are expected
  };
  const Case cases[] = {
      {"kitty", kittyOk + "\x1b[4;600;800t\x1b[6;20;10t" + attributes, TerminalGraphics::kitty, ""},
      {"kitty refused, sixel listed", kittyRefused + sixelAttributes, TerminalGraphics::sixel, ""},
      {"sixel with geometry", "\x1b[?2;0;1000;1000S" + sixelAttributes, TerminalGraphics::sixel, ""},
      {"attributes only", attributes, TerminalGraphics::halfBlocks, ""},
      {"nothing", "", TerminalGraphics::halfBlocks, "", false},
      {"cut short", kittyOk + "\x1b[?62", TerminalGraphics::kitty, "", false},
      {"keys among the replies", "a" + kittyOk + "b\x1b[6;20;10t" + "c" + attributes + "d", TerminalGraphics::kitty,
       "abcd"},
      {"garbage: another string, an unknown report, text", "\x1b_Xyz\x1b\\\x1b[?9999;1$y" + attributes + "q",
       TerminalGraphics::halfBlocks, "q"},
      {"4 as the attributes' class is not sixel", "\x1b[?4c", TerminalGraphics::halfBlocks, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fed whole = feed({c.bytes});
    EXPECT_EQ(chooseGraphics(TerminalGraphics::automatic, whole.replies), c.chosen);
    EXPECT_EQ(whole.keys, typed(c.keys));
    EXPECT_EQ(whole.stillExpecting, !c.ended);
    for (std::size_t at = 1; at < c.bytes.size(); ++at) {
      const std::string_view b(c.bytes);
      const Fed split = feed({b.substr(0, at), b.substr(at)});
      EXPECT_EQ(split.replies, whole.replies) << "split at " << at;
      EXPECT_EQ(split.keys, whole.keys) << "split at " << at;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) bytes.push_back(std::string_view(c.bytes).substr(i, 1));
    EXPECT_EQ(feed(bytes).replies, whole.replies);
  }
}

// The colour replies: the 24-bit background read back (DECRQSS) in each
// form terminals give it, and palette entry 0 read back (OSC 4), whole,
// split anywhere and among keys; what is wrong or malformed counts as no.
TEST(TerminalGraphics, ColourRepliesInAnySplitWithKeysKept) {
  struct Case {
    const char* name;
    std::string bytes;
    bool colourReply, trueColour, paletteReply;
    TerminalGraphics chosen;
    std::string keys = "";
  };
  const std::string palette = "\x1b]4;0;rgb:0000/0000/0000\x1b\\";
  const Case cases[] = {
      {"semicolons", "\x1bP1$r0;48;2;1;2;3m\x1b\\" + attributes, true, true, false, TerminalGraphics::halfBlocks},
      {"colons with a colour space", "\x1bP1$r48:2::1:2:3m\x1b\\" + attributes, true, true, false,
       TerminalGraphics::halfBlocks},
      {"colons with colour space 0", "\x1bP1$r0;48:2:0:1:2:3m\x1b\\" + attributes, true, true, false,
       TerminalGraphics::halfBlocks},
      {"colons", "\x1bP1$r48:2:1:2:3;1m\x1b\\" + attributes, true, true, false, TerminalGraphics::halfBlocks},
      {"the nearest of 256", "\x1bP1$r0;48;5;16m\x1b\\" + attributes, true, false, false, TerminalGraphics::halfBlocks},
      {"another colour", "\x1bP1$r48;2;1;2;4m\x1b\\" + attributes, true, false, false, TerminalGraphics::halfBlocks},
      {"foreground, not background", "\x1bP1$r38;2;1;2;3m\x1b\\" + attributes, true, false, false,
       TerminalGraphics::halfBlocks},
      {"request not understood", "\x1bP0$r\x1b\\" + attributes, true, false, false, TerminalGraphics::halfBlocks},
      {"another request's answer", "\x1bP1$r2 q\x1b\\" + attributes, false, false, false, TerminalGraphics::halfBlocks},
      {"palette, ST", palette + attributes, false, false, true, TerminalGraphics::paletteHalfBlocks},
      {"palette, BEL; 24-bit too", "\x1bP1$r48;2;1;2;3m\x1b\\\x1b]4;0;rgb:ff/ff/ff\x07" + attributes, true, true,
       true, TerminalGraphics::paletteHalfBlocks},
      {"kitty before the palette", kittyOk + palette + attributes, false, false, true, TerminalGraphics::kitty},
      // ESC alone where ST belongs, as one terminal ends a colour reply to an
      // ST-ended query: the reply ends there, and no Esc key comes of it.
      {"palette, ended by a lone ESC", "\x1b]4;0;rgb:0000/0000/0000\x1b" + attributes, false, false, true,
       TerminalGraphics::paletteHalfBlocks},
      {"palette, a lone ESC, then another reply", "\x1b]4;0;rgb:0/0/0\x1b\x1b]4;1;rgb:ff/00/00\x1b" + attributes,
       false, false, true, TerminalGraphics::paletteHalfBlocks},
      {"garbage digits", "\x1b]4;0;rgb:zz\x07\x1b]4;0;rgb:00000/0/0\x07\x1b]4;0;rgb:0/0\x07" + attributes, false,
       false, false, TerminalGraphics::halfBlocks},
      {"another entry", "\x1b]4;1;rgb:0000/0000/0000\x1b\\" + attributes, false, false, false,
       TerminalGraphics::halfBlocks},
      {"the query echoed", "\x1b]4;0;?\x1b\\" + attributes, false, false, false, TerminalGraphics::halfBlocks},
      {"another colour's answer", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\" + attributes, false, false, false,
       TerminalGraphics::halfBlocks},
      {"keys among them", "a\x1bP1$r48;2;1;2;3m\x1b\\b" + palette + "c" + attributes + "d", true, true, true,
       TerminalGraphics::paletteHalfBlocks, "abcd"},
      {"garbage: unended, then the attributes", "\x1bP1$r48;2;1;2;3m" + attributes, false, false, false,
       TerminalGraphics::halfBlocks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fed whole = feed({c.bytes});
    EXPECT_EQ(whole.replies.colourReply, c.colourReply);
    EXPECT_EQ(whole.replies.trueColour, c.trueColour);
    EXPECT_EQ(whole.replies.paletteReply, c.paletteReply);
    EXPECT_EQ(chooseGraphics(TerminalGraphics::automatic, whole.replies), c.chosen);
    EXPECT_EQ(chooseTrueColour(nullptr, whole.replies), c.trueColour);
    EXPECT_EQ(whole.keys, typed(c.keys));
    for (std::size_t at = 1; at < c.bytes.size(); ++at) {
      const std::string_view b(c.bytes);
      const Fed split = feed({b.substr(0, at), b.substr(at)});
      EXPECT_EQ(split.replies, whole.replies) << "split at " << at;
      EXPECT_EQ(split.keys, whole.keys) << "split at " << at;
    }
  }
  // COLORTERM decides at once when it names 24-bit colour; other values leave it to the answer.
  EXPECT_TRUE(chooseTrueColour("truecolor", {}));
  EXPECT_TRUE(chooseTrueColour("24bit", {}));
  EXPECT_FALSE(chooseTrueColour("rxvt-xpm", {}));
  EXPECT_TRUE(chooseTrueColour("rxvt-xpm", {.trueColour = true}));
}

// Each entry's colour as reported, in 16 bits a component whatever the
// digits (X11's scale: n digits are value / (16^n - 1) of 65535).
TEST(TerminalGraphics, PaletteEntriesAreReadInSixteenBits) {
  const Fed fed = feed({"\x1b]4;0;rgb:f/80/abc\x07\x1b]4;255;rgb:1234/0000/ffff\x1b\\\x1b]4;7;rgb:C5/c8/C6\x07" + attributes});
  const ReportedPalette& p = fed.replies.palette;
  EXPECT_EQ(p[0], (ReportedColour{true, 0xffff, 0x8080, static_cast<std::uint16_t>(0xabc * 65535 / 0xfff)}));
  EXPECT_EQ(p[255], (ReportedColour{true, 0x1234, 0, 0xffff}));
  EXPECT_EQ(p[7], (ReportedColour{true, 0xc5c5, 0xc8c8, 0xc6c6}));
  EXPECT_FALSE(p[1].reported);
}

TEST(TerminalGraphics, SizesAreReadFromTheReplies) {
  const Fed fed = feed({kittyOk + "\x1b[4;600;800t\x1b[6;20;10t\x1b[?2;0;1000;900S" + attributes});
  EXPECT_EQ(fed.replies.textWidth, 800);
  EXPECT_EQ(fed.replies.textHeight, 600);
  EXPECT_EQ(fed.replies.cellWidth, 10);
  EXPECT_EQ(fed.replies.cellHeight, 20);
  EXPECT_EQ(fed.replies.sixelWidth, 1000);
  EXPECT_EQ(fed.replies.sixelHeight, 900);
  EXPECT_FALSE(fed.stillExpecting);
}

TEST(TerminalGraphics, AfterTheAttributesEscUnderscoreIsAltUnderscoreAgain) {
  TerminalKeyDecoder decoder;
  std::vector<Keystroke> keys;
  decoder.feed("\x1b_", keys);  // not expecting replies: a key
  ASSERT_EQ(keys.size(), 1u);
  decoder.expectReplies();
  decoder.feed(attributes + "\x1b_", keys);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1], keys[0]);
}

TEST(TerminalGraphics, ChoiceAndCellSize) {
  TerminalReplies replies;
  replies.sixel = true;
  EXPECT_EQ(chooseGraphics(TerminalGraphics::halfBlocks, replies), TerminalGraphics::halfBlocks);
  EXPECT_EQ(chooseGraphics(TerminalGraphics::kitty, replies), TerminalGraphics::kitty);

  struct Case {
    TerminalReplies replies;
    int windowWidth, windowHeight;
    CellPixels cell;
  };
  const Case cases[] = {
      {{.cellWidth = 9, .cellHeight = 17}, 0, 0, {9, 17}},
      {{.textWidth = 800, .textHeight = 480}, 0, 0, {10, 20}},
      {{}, 720, 480, {9, 20}},
      {{}, 0, 0, fallbackCellPixels},
      {{.textWidth = 5, .textHeight = 5}, 0, 0, fallbackCellPixels},  // less than a pixel a cell
  };
  for (const Case& c : cases) EXPECT_EQ(cellPixelsOf(c.replies, 80, 24, c.windowWidth, c.windowHeight), c.cell);

  EXPECT_TRUE(insideMultiplexer("/tmp/tmux-0/default,1,0", nullptr, "xterm"));
  EXPECT_TRUE(insideMultiplexer(nullptr, nullptr, "screen-256color"));
  EXPECT_TRUE(insideMultiplexer("", "1234.pts-0", "xterm"));
  EXPECT_FALSE(insideMultiplexer("", nullptr, "xterm-kitty"));
}

TEST(TerminalModes, LocaleOfUtf8FromTheFirstVariableSet) {
  struct Case {
    const char *lcAll, *lcCtype, *lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "en_GB.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8@euro", true},
      {"", "C.UTF-8", "fr_FR.ISO-8859-1", true},
      {"C", "en_GB.UTF-8", nullptr, false},         // LC_ALL decides
      {nullptr, "POSIX", "en_GB.UTF-8", false},     // then LC_CTYPE
      {nullptr, nullptr, "fr_FR.ISO-8859-15", false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, nullptr, false},           // the C locale
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localeIsUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8) << (c.lcAll ? c.lcAll : "-") << ' '
                                                                 << (c.lcCtype ? c.lcCtype : "-") << ' '
                                                                 << (c.lang ? c.lang : "-");
  }
}

TEST(TerminalGraphics, ImagesTakeTheLargestWholeScaleCentred) {
  struct Case {
    int columns, rows;
    CellPixels cell;
    int maxWidth, maxHeight;
    bool cellAligned;
    ImageLayout layout;
  };
  const Case cases[] = {
      // 800 x 480: scale 2 (640 x 480), 80 pixels each side: column 8, 0 pixels in.
      {80, 24, {10, 20}, 0, 0, false, {2, 640, 480, 8, 0, 0, 0}},
      // 1000 x 1000: scale 3, 20 pixels left and 140 above.
      {100, 50, {10, 20}, 0, 0, false, {3, 960, 720, 2, 7, 0, 0}},
      // The same as sixel: the last row kept free, 980 high: 130 above, to
      // the nearest cell: 140.
      {100, 50, {10, 20}, 0, 0, true, {3, 960, 720, 2, 7, 0, 0}},
      // Bounded by the terminal's largest sixel image.
      {100, 50, {10, 20}, 700, 700, true, {2, 640, 480, 18, 13, 0, 0}},
      // 19-pixel rows, 29 kept: 551 high, 35.5 above: the nearest row is 2.
      {80, 30, {10, 19}, 0, 0, true, {2, 640, 480, 8, 2, 0, 0}},
      // Odd sizes: 9 x 17 cells, 1107 x 901 pixels.
      {123, 53, {9, 17}, 0, 0, false, {3, 960, 720, 8, 5, 1, 5}},
      // At most scale 4 (1280 x 960), centred, whatever size the terminal reports.
      {400, 100, {10, 20}, 0, 0, false, {4, 1280, 960, 136, 26, 0, 0}},
      {65535, 65535, {10, 20}, 0, 0, false, {4, 1280, 960, 32703, 32743, 5, 10}},
      {65535, 65535, {65535, 65535}, 0, 0, true, {4, 1280, 960, 32767, 32767, 0, 0}},
      // Too small for scale 1.
      {40, 12, {8, 16}, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layOutImage(c.columns, c.rows, c.cell, c.maxWidth, c.maxHeight, c.cellAligned), c.layout)
        << c.columns << "x" << c.rows;
  }
}

}  // namespace
}  // namespace firedemo
