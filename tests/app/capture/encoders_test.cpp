// The capture run and the encoders, read back with libpng and giflib.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/capture/capture.hpp"
#include "app/capture/gif_writer.hpp"
#include "app/capture/png_writer.hpp"
#include "app/capture/raw_writer.hpp"
#include "tests/app/capture/decoders.hpp"

namespace firedemo::capture {
namespace {

using testing::decodeGif;
using testing::decodePng;

// PNG and GIF store 8-bit colours, so their palettes are compared with the widened default, as a
// vector to match the decoded type.
std::vector<Rgb8> widenedDefault() {
  const auto w = widenPalette(defaultPalette());
  return {w.begin(), w.end()};
}

// The screens of frames 1 to `count` of a run seeded at noon.
std::vector<Screen::Pixels> noonFrames(long count) {
  // 43200 seconds is 12 x 3600, noon counted from midnight.
  FixedClock clock(43200.0f);
  std::vector<Screen::Pixels> frames;
  runFrames(clock, count, [&](long, const Screen& s) { frames.push_back(s.pixels()); });
  return frames;
}

// Runs the twelve noon frames once for the whole suite and shares them. Tests get only a const
// reference, so their order does not matter. Frame n, counted from 1, is at index n - 1.
class Frames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { frames_ = new std::vector<Screen::Pixels>(noonFrames(12)); }
  static void TearDownTestSuite() { delete frames_; }
  static const std::vector<Screen::Pixels>& frames() { return *frames_; }

 private:
  static inline std::vector<Screen::Pixels>* frames_ = nullptr;
};

// Checks that the callback sees frames 1 to 5 in order and that the returned screen is the one
// seen at the last call. The result is then compared with the fixture's separate, longer run from
// the same time.
TEST_F(Frames, RunStopsAfterTheLastFrameAndReturnsItsScreen) {
  FixedClock clock(43200.0f);
  std::vector<long> seen;
  Screen::Pixels atLastPoll{};
  const ShownScreen last = runFrames(clock, 5, [&](long n, const Screen& s) {
    seen.push_back(n);
    atLastPoll = s.pixels();
  });
  EXPECT_EQ(seen, (std::vector<long>{1, 2, 3, 4, 5}));
  EXPECT_EQ(last.pixels, atLastPoll);
  EXPECT_EQ(last.pixels, frames()[4]);  // a shorter run is the start of a longer one
  EXPECT_EQ(last.palette, defaultPalette());  // the palette the mode switch set
  // Frames 5 and 6 must differ, or the comparison with frame 5 above could not reveal a run that
  // went one frame too far.
  EXPECT_NE(frames()[4], frames()[5]);

  FixedClock other(43200.5f);
  EXPECT_NE(runFrames(other, 5, [](long, const Screen&) {}).pixels, last.pixels);  // the seed time matters
}

TEST(SourceRow, AspectRowsRepeatAsEvenlyAsPossible) {
  // Scale 1: six picture rows for every five screen rows, the middle one doubled.
  const int firstRows[] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9};
  for (int r = 0; r < 12; ++r) EXPECT_EQ(sourceRow(r, {1, true}), firstRows[r]) << r;
  // Counts how many picture rows show each screen row. At scale 2 that is 12 / 5 = 2 rows or, as
  // 12 % 5 is not 0, 3; at scale 5 it is 30 / 5 = 6 for every row.
  for (int scale = 1; scale <= 8; ++scale) {
    const Enlargement l{scale, true};
    std::vector<int> count(Screen::height, 0);
    int previous = 0;
    for (int r = 0; r < enlargedHeight(l); ++r) {
      const int s = sourceRow(r, l);
      // Asserts rather than expects, because s indexes count just below: a row out of range must
      // end the test first.
      ASSERT_TRUE(s >= previous && s < Screen::height) << scale << " " << r;
      previous = s;
      ++count[s];
    }
    const int fewest = 6 * scale / 5;
    const int most = fewest + (6 * scale % 5 != 0);
    for (int s = 0; s < Screen::height; ++s)
      EXPECT_TRUE(count[s] == fewest || count[s] == most) << "scale " << scale << " row " << s << ": " << count[s];
    // Without the aspect stretch, the first and last picture rows must show the screen's first and
    // last: at scale 3, row 599 shows row 199.
    EXPECT_EQ(sourceRow(0, {scale, false}), 0);
    EXPECT_EQ(sourceRow(200 * scale - 1, {scale, false}), 199);
  }
}

// Encodes one screen in four layouts and traces each decoded pixel back to its source. At scale 3,
// picture column 7 comes from screen column 7 / 3 = 2; rows go through sourceRow, which covers the
// aspect stretch as well.
TEST_F(Frames, PngIsThePaletteAndPixelsOfTheScreen) {
  const Screen::Pixels& screen = frames().back();
  for (const Enlargement layout : {Enlargement{1, false}, Enlargement{3, false}, Enlargement{1, true}, Enlargement{2, true}}) {
    SCOPED_TRACE(::testing::Message() << "scale " << layout.scale << (layout.aspect ? " aspect" : ""));
    const auto bytes = encodePng(screen, defaultPalette(), layout);
    const auto png = decodePng(bytes);
    EXPECT_EQ(png.width, 320 * layout.scale);
    EXPECT_EQ(png.height, (layout.aspect ? 240 : 200) * layout.scale);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, 3);  // palette
    EXPECT_EQ(png.palette, widenedDefault());
    // A tIME chunk would carry a modification time, which could make equal pictures encode to
    // different bytes.
    EXPECT_EQ(std::count(png.chunks.begin(), png.chunks.end(), "tIME"), 0);
    EXPECT_EQ(png.chunks.front(), "IHDR");
    EXPECT_EQ(png.chunks.back(), "IEND");
    // Mismatches are summed, so a bad picture gives one failure with a count instead of one for
    // each pixel.
    int wrong = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x)
        wrong += png.indices[static_cast<std::size_t>(y) * png.width + x] !=
                 screen[Screen::index(x / layout.scale, sourceRow(y, layout))];
    EXPECT_EQ(wrong, 0);
  }
  // The palette is the one given, not a fixed table.
  Palette grey{};
  // The remainder keeps red within the 6-bit range: entry 33 has red 33, which widens to 132 | 2 =
  // 134, and entry 64 starts again at 0.
  for (int i = 0; i < 256; ++i) grey[i] = {static_cast<std::uint8_t>(i % 64), 0, 63};
  const auto png = decodePng(encodePng(screen, grey, {}));
  ASSERT_EQ(png.palette.size(), 256u);
  EXPECT_EQ(png.palette[33], (Rgb8{widenComponent(33), 0, 255}));
}

TEST(ChangedRectangle, BoundsEveryChangedPixel) {
  Screen::Pixels a{}, b{};
  EXPECT_TRUE(changedRectangle(a, b).empty());
  b[Screen::index(0, 0)] = 1;
  EXPECT_EQ(changedRectangle(a, b), (Rectangle{0, 0, 1, 1}));
  b = {};
  b[Screen::index(319, 199)] = 1;
  EXPECT_EQ(changedRectangle(a, b), (Rectangle{319, 199, 1, 1}));
  b[Screen::index(5, 150)] = 2;
  b[Screen::index(300, 7)] = 3;
  // The three changed pixels are (319, 199), (5, 150) and (300, 7). Columns 5 to 319 make 315 and
  // rows 7 to 199 make 193; the left and top edges come from different pixels.
  EXPECT_EQ(changedRectangle(a, b), (Rectangle{5, 7, 315, 193}));
}

// Records the shared frames plus a repeat of the last, then checks each canvas after decoding
// against the screen that went in. This shows that the partial frames, laid over one another,
// rebuild the full pictures.
TEST_F(Frames, GifHoldsEveryFrameAndOnlyTheChangedRectangles) {
  std::vector<Screen::Pixels> shown = frames();
  shown.push_back(shown.back());  // a frame with no change still takes its turn
  VectorSink sink;
  GifRecorder gif(sink, defaultPalette(), 7);
  for (const auto& f : shown) gif.addFrame(f);
  gif.finish();
  EXPECT_EQ(gif.frames(), static_cast<long>(shown.size()));

  const auto d = decodeGif(sink.bytes);
  EXPECT_EQ(d.width, 320);
  EXPECT_EQ(d.height, 200);
  EXPECT_EQ(d.palette, widenedDefault());
  EXPECT_TRUE(d.loops);
  // The loop below indexes the decoded lists by frame, so a wrong count stops the test here.
  ASSERT_EQ(d.canvases.size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(std::equal(shown[i].begin(), shown[i].end(), d.canvases[i].begin()));
    EXPECT_EQ(d.delays[i], 7);
    EXPECT_EQ(d.disposals[i], 1);  // leave in place
    EXPECT_EQ(d.transparent[i], -1);
    // The first frame has nothing to build on and covers the whole screen. Later ones cover just
    // the change, and an unchanged frame is stored as 1 x 1 so that its delay still counts.
    const Rectangle r = i == 0 ? Rectangle{0, 0, 320, 200} : changedRectangle(shown[i - 1], shown[i]);
    EXPECT_EQ(d.frameWidths[i], r.empty() ? 1 : r.width);
    EXPECT_EQ(d.frameHeights[i], r.empty() ? 1 : r.height);
  }
  // The sizes above are checked against changedRectangle itself, so they would still agree if it
  // returned the whole screen each time. This line rules that out for frame 6.
  EXPECT_LT(d.frameWidths[5] * d.frameHeights[5], 320 * 200);
}

// Entry i takes bytes 3i to 3i + 2 and keeps its 6-bit values: white, entry 15, is 42 + 21 = 63 in
// bytes 45 to 47, not 255.
TEST(RawOutputs, PaletteBytesAndFrameNames) {
  const auto bytes = paletteBytes(defaultPalette());
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry e = defaultPalette()[i];
    ASSERT_EQ((PaletteEntry{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]}), e) << i;
  }
  EXPECT_EQ((PaletteEntry{bytes[3], bytes[4], bytes[5]}), (PaletteEntry{0, 0, 42}));       // 1: blue
  EXPECT_EQ((PaletteEntry{bytes[45], bytes[46], bytes[47]}), (PaletteEntry{63, 63, 63}));  // 15: white
  EXPECT_EQ(frameFileName(1), "frame_00001.raw");
  EXPECT_EQ(frameFileName(420), "frame_00420.raw");
  EXPECT_EQ(frameFileName(99999), "frame_99999.raw");
  // Five digits are a minimum width: a longer number is written in full, not cut.
  EXPECT_EQ(frameFileName(123456), "frame_123456.raw");
}

}  // namespace
}  // namespace firedemo::capture
