// The image encoders on recorded demo frames, decoded back as a terminal
// would (libpng for kitty graphics, libsixel's decoder for sixel): the
// decoded picture is the frame at the layout's scale, rows stretched for the
// aspect.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sixel/sixel.h>
#include <string>
#include <vector>
#include <png.h>

#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/kitty_encoder.hpp"
#include "platform/terminal/sixel_encoder.hpp"
#include "tests/platform/terminal/cell_grid.hpp"
#include "tests/platform/terminal/colour_scheme.hpp"
#include "tests/support/headless_demo.hpp"

using namespace firedemo::terminal;

namespace firedemo {
namespace {

using testing::HeadlessDemo;

// The colour an image at `scale` shows at (x, y): each screen pixel scale
// wide, the 200 rows spread over 240 x scale, each row showing the screen
// row under its middle (as the capture's 4:3 picture).
Rgb8 expectedAt(const Screen& screen, int scale, int x, int y) {
  const int sourceRow = (2 * y + 1) * 200 / (480 * scale);
  return widenPalette(screen.palette())[screen.pixels()[Screen::index(x / scale, sourceRow)]];
}

std::vector<std::uint8_t> fromBase64(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;  // '=' padding
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

// The image protocol's commands of a frame: each one's keys and payload.
struct KittyCommand {
  std::string keys, payload;
};
std::vector<KittyCommand> kittyCommands(std::string_view bytes) {
  std::vector<KittyCommand> commands;
  for (std::size_t at = bytes.find("\x1b_G"); at != std::string_view::npos; at = bytes.find("\x1b_G", at)) {
    const std::size_t end = bytes.find("\x1b\\", at);
    const std::string_view body = bytes.substr(at + 3, end - at - 3);
    const std::size_t semicolon = body.find(';');
    commands.push_back({std::string(body.substr(0, semicolon)),
                        semicolon == std::string_view::npos ? "" : std::string(body.substr(semicolon + 1))});
    at = end;
  }
  return commands;
}

TEST(KittyEncoder, DecodedImageIsTheFrameAtScale) {
  struct Case {
    const char* name;
    int columns, rows;
    CellPixels cell;
    std::string keys;                       // the placement's
    int width, height, pictureX, pictureY;  // the image sent; its rows are the final ones
    int column, row, scale;                 // where it goes, at what scale
  };
  const Case cases[] = {
      {"scale 1: sent as shown", 32, 12, {10, 20}, "s=320,v=240,X=0,Y=0", 320, 240, 0, 0, 0, 0, 1},
      // 700 x 520 pixels: the picture at 30,20, kitty widens the image by 2
      // to 64 x 24 cells from cell 3,1.
      {"scale 2, widened by kitty", 70, 26, {10, 20}, "s=320,v=480,c=64,r=24", 320, 480, 0, 0, 3, 1, 2},
      // 970 x 740 pixels: at scale 3 a canvas of whole cells would be 98
      // cells wide; at scale 2 the picture is at 165,130, 5 pixels into cell
      // 16 and 10 into row 6: a canvas of 65 x 25 cells, the picture 2
      // (widened) and 10 pixels in.
      {"scale 3 has no room for a canvas, scale 2 has", 97, 37, {10, 20}, "s=325,v=500,c=65,r=25", 325, 500, 2, 10,
       16, 6, 2},
      // 648 x 493 pixels: the picture 4 and 6 pixels in, on all 72 x 29 cells.
      {"scale 2 on cells of 9 x 17", 72, 29, {9, 17}, "s=324,v=493,c=72,r=29", 324, 493, 2, 6, 0, 0, 2},
      // 649 x 493 pixels: at scale 2 the canvas would be 60 cells of 11 wide.
      {"only scale 1 has room", 59, 29, {11, 17}, "s=320,v=240,X=10,Y=7", 320, 240, 0, 0, 14, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KittyEncoder encoder(layOutImage(c.columns, c.rows, c.cell, 0, 0, false), c.cell, c.columns, c.rows);
    EXPECT_EQ(encoder.layout().scale, c.scale);
    HeadlessDemo demo(30);
    for (int frame = 0; frame < 3; ++frame, demo.runUpTo(30 + 20 * frame)) {
      const Screen& screen = demo.screen();
      const std::string bytes = encoder.encode(screen.pixels(), screen.palette());
      const auto commands = kittyCommands(bytes);
      ASSERT_FALSE(commands.empty());
      const std::string position =
          "\x1b[" + std::to_string(c.row + 1) + ";" + std::to_string(c.column + 1) + "H\x1b_G";
      EXPECT_NE(bytes.find(position), std::string::npos);
      EXPECT_TRUE(commands.front().keys.starts_with("a=T,f=100,q=2,C=1,i=1,p=1," + c.keys + ",m="))
          << commands.front().keys;
      std::string payload;
      for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_TRUE(commands[i].keys.ends_with(i + 1 < commands.size() ? "m=1" : "m=0"));
        EXPECT_LE(commands[i].payload.size(), 4096u);
        payload += commands[i].payload;
      }
      const auto file = fromBase64(payload);
      png_image png{};
      png.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_memory(&png, file.data(), file.size())) << png.message;
      EXPECT_NE(png.format & PNG_FORMAT_FLAG_COLORMAP, 0u) << "a palette image";
      ASSERT_EQ(static_cast<int>(png.width), c.width);
      ASSERT_EQ(static_cast<int>(png.height), c.height);
      png.format = PNG_FORMAT_RGB;
      std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
      ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) << png.message;
      int wrong = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * c.width + x) * 3];
          const int px = x - c.pictureX, py = y - c.pictureY;
          const bool inPicture = px >= 0 && py >= 0 && px < Screen::width && py < Screen::aspectHeight * c.scale;
          wrong += Rgb8{p[0], p[1], p[2]} != (inPicture ? expectedAt(screen, c.scale, px * c.scale, py) : Rgb8{0, 0, 0});
        }
      EXPECT_EQ(wrong, 0) << "frame " << frame;
      // An unchanged frame sends nothing.
      EXPECT_TRUE(encoder.encode(screen.pixels(), screen.palette()).empty());
    }
    EXPECT_EQ(encoder.removalBytes(), "\x1b_Ga=d,d=I,i=1,q=2\x1b\\");
  }
}

// The canvas sized from what the terminal reports stays within the largest
// picture, 1280 pixels wide and its rows less than two cells more than 960,
// for every cell size believed and text areas from just large enough for a
// scale to a few cells more (every offset of the picture in its cells).
TEST(KittyEncoder, CanvasStaysWithinTheLargestPictureForEveryBelievedCell) {
  for (int side = 1; side <= maxReportedCellPixels; ++side) {
    for (int scale = 2; scale <= maxImageScale; ++scale) {
      const CellPixels cell{side, side};
      const int columns0 = (Screen::width * scale + side - 1) / side;
      const int rows0 = (Screen::aspectHeight * scale + side - 1) / side;
      for (int more = 0; more < 3; ++more) {
        const int columns = columns0 + more, rows = rows0 + more;
        const KittyEncoder encoder(layOutImage(columns, rows, cell, 0, 0, false), cell, columns, rows);
        const KittyEncoder::Placement& p = encoder.placement();
        ASSERT_LE(p.width, Screen::width * maxImageScale) << side << " px cells, " << columns << " x " << rows;
        ASSERT_LT(p.height, Screen::aspectHeight * maxImageScale + 2 * side) << side << " px cells, " << rows << " rows";
      }
    }
  }
}

TEST(SixelEncoder, DecodedImageIsTheFrameAtScaleWithOnlyItsColoursOnWholeCells) {
  struct Case {
    ImageLayout layout;
    CellPixels cell;
    int width, height;  // the image: whole cells
  };
  const Case cases[] = {
      {{1, 320, 240, 0, 0, 0, 0}, {10, 20}, 320, 240},
      // 72 x 29 cells of 9 x 17: the picture, then black to the cells' ends.
      {{2, 640, 480, 3, 1, 0, 0}, {9, 17}, 648, 493},
  };
  for (const Case& c : cases) {
    const ImageLayout& layout = c.layout;
    SixelEncoder encoder(layout, c.cell);
    HeadlessDemo demo(30);
    for (int frame = 0; frame < 3; ++frame, demo.runUpTo(30 + 20 * frame)) {
      const Screen& screen = demo.screen();
      std::string bytes = encoder.encode(screen.pixels(), screen.palette());
      const std::size_t start = bytes.find("\x1bP");
      ASSERT_NE(start, std::string::npos);
      ASSERT_TRUE(bytes.ends_with("\x1b\\\x1b[?2026l"));
      std::string sixel = bytes.substr(start, bytes.size() - start - 8);

      unsigned char* pixels = nullptr;
      unsigned char* palette = nullptr;
      int width = 0, height = 0, colours = 0;
      ASSERT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(sixel.data()), static_cast<int>(sixel.size()),
                                 &pixels, &width, &height, &palette, &colours, nullptr),
                SIXEL_OK);
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
      int wrong = 0;
      std::array<bool, 256> used{};
      for (const ColourIndex i : screen.pixels()) used[i] = true;
      for (int y = 0; y < std::min(height, c.height); ++y)
        for (int x = 0; x < std::min(width, c.width); ++x) {
          const int index = pixels[y * width + x];
          const bool inPicture = x < layout.width && y < layout.height;
          const Rgb8 want = inPicture ? expectedAt(screen, layout.scale, x, y) : Rgb8{0, 0, 0};
          const unsigned char* got = &palette[index * 3];
          // Sixel colours are percentages: within 3 % of each channel.
          wrong += std::abs(got[0] - want.red) > 8 || std::abs(got[1] - want.green) > 8 ||
                   std::abs(got[2] - want.blue) > 8 || (inPicture && !used[static_cast<std::size_t>(index)]);
        }
      std::free(pixels);
      std::free(palette);
      EXPECT_EQ(wrong, 0) << "scale " << layout.scale << ", frame " << frame;
      if (layout.scale == 1) {
        EXPECT_LE(bytes.size(), 40'000u);
      }
      // One register a colour the frame uses, and for a margin one black
      // one where the frame uses no black, no more.
      const auto wide = widenPalette(screen.palette());
      bool usesBlack = false;
      for (int i = 0; i < 256; ++i) usesBlack = usesBlack || (used[i] && wide[i] == Rgb8{0, 0, 0});
      const bool margin = c.width > layout.width || c.height > layout.height;
      std::size_t defined = 0;
      for (std::size_t at = sixel.find(";2;"); at != std::string::npos; at = sixel.find(";2;", at + 1)) ++defined;
      EXPECT_EQ(defined, static_cast<std::size_t>(std::count(used.begin(), used.end(), true)) + (margin && !usesBlack));
      EXPECT_TRUE(encoder.encode(screen.pixels(), screen.palette()).empty());
    }
  }
}

// Sixel colours are percentages, each to the nearest: 100 c / 255 is never
// a half, and truncating would lose up to one step in every channel.
TEST(SixelEncoder, ColourPercentagesAreRoundedToTheNearest) {
  const std::pair<int, int> percents[] = {{0, 0}, {128, 50}, {255, 100}, {1, 0}, {2, 1}, {190, 75}, {254, 100}};
  for (const auto& [component, percent] : percents) {
    EXPECT_EQ(sixelPercent(static_cast<std::uint8_t>(component)), percent) << component;
  }
  // Through the encoder: every 6-bit level in each channel, as registers.
  Palette palette{};
  for (int i = 0; i < 64; ++i) {
    palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(63 - i),
                                            static_cast<std::uint8_t>(17 * i % 64)};
  }
  Screen::Pixels pixels{};
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<ColourIndex>(k % 64);
  SixelEncoder encoder({1, 320, 240, 0, 0, 0, 0}, {10, 20});
  const std::string bytes = encoder.encode(pixels, palette);
  const auto nearest = [](std::uint8_t six) { return (200 * widenComponent(six) + 255) / 510; };
  for (int i = 0; i < 64; ++i) {
    const PaletteEntry e = palette[static_cast<std::size_t>(i)];
    // Appended piece by piece: GCC 12 at -O3 takes "#" + std::string&& for an
    // overlapping copy (-Wrestrict).
    std::string want = "#";
    want += std::to_string(i);
    want += ";2;";
    want += std::to_string(nearest(e.red));
    want += ";";
    want += std::to_string(nearest(e.green));
    want += ";";
    want += std::to_string(nearest(e.blue));
    EXPECT_NE(bytes.find(want + "#"), std::string::npos) << want;
  }
}

// Around the image, in a terminal with a colour scheme of the user's (16
// orange): the text area is cleared to black.
TEST(ImageEncoders, TheAreaAroundTheImageIsBlackWhateverTheScheme) {
  HeadlessDemo demo(5);
  const ImageLayout layout = layOutImage(48, 14, {10, 20}, 0, 0, false);
  KittyEncoder kitty(layout, {10, 20}, 48, 14);
  SixelEncoder sixel(layOutImage(48, 14, {10, 20}, 0, 0, true), {10, 20});
  for (PictureEncoder* encoder : {static_cast<PictureEncoder*>(&kitty), static_cast<PictureEncoder*>(&sixel)}) {
    const std::string bytes = encoder->encode(demo.screen().pixels(), demo.screen().palette());
    testing::CellGrid grid(48, 14);
    testing::ColourScheme::user().setIn(grid);
    grid.apply(bytes.substr(0, bytes.find_first_of('\x1b', bytes.find('H'))));  // up to the image
    EXPECT_EQ(grid.unexpected(), "");
    for (int row = 0; row < 14; ++row)
      for (int column = 0; column < 48; ++column) ASSERT_EQ(grid.at(row, column).bg, (Rgb8{0, 0, 0}));
  }
}

}  // namespace
}  // namespace firedemo
