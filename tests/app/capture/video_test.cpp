// The video recorder, read back with libavformat and libavcodec.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

#include "app/capture/atomic_file.hpp"
#include "app/capture/capture.hpp"
#include "app/capture/video_writer.hpp"
#include "tests/app/capture/decoders.hpp"
#include "tests/app/capture/scratch.hpp"

namespace firedemo::capture {
namespace {

using testing::decodeVideo;
using testing::psnr;
using testing::ScratchFolder;

// Frames 1 to `count` of a run seeded at noon.
std::vector<Screen::Pixels> noonFrames(long count) {
  FixedClock clock(43200.0f);
  std::vector<Screen::Pixels> frames;
  runFrames(clock, count, [&](long, const Screen& s) { frames.push_back(s.pixels()); });
  return frames;
}

// The picture a frame should decode to, by the rule written out: 320 x 200
// pixels each shown `scale` times across; down, each screen row `scale`
// times, or with the aspect as 240 rows a scale, the screen row under the
// middle of each; each 6-bit component v widened to v * 4 + v / 16.
std::vector<std::uint8_t> expectedRgb(const Screen::Pixels& pixels, Enlargement size) {
  const int rows = (size.aspect ? 240 : 200) * size.scale;
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < rows; ++y) {
    const int sy = size.aspect ? (2 * y + 1) * 200 / (2 * rows) : y / size.scale;
    for (int x = 0; x < 320 * size.scale; ++x) {
      const PaletteEntry e = defaultPalette()[pixels[static_cast<std::size_t>(sy * 320 + x / size.scale)]];
      for (const int v : {e.red, e.green, e.blue}) rgb.push_back(static_cast<std::uint8_t>(v * 4 + v / 16));
    }
  }
  return rgb;
}

std::vector<std::uint8_t> record(VideoFormat format, Enlargement size, FrameRate rate,
                                 const std::vector<Screen::Pixels>& frames) {
  MemoryFile file;
  VideoRecorder video(file, format, size, rate, defaultPalette());
  for (const auto& f : frames) video.addFrame(f);
  video.finish();
  EXPECT_EQ(video.frames(), static_cast<long>(frames.size()));
  return file.bytes;
}

// BT.709 luma in limited range, from the colours alone.
std::vector<std::uint8_t> expectedLuma(const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> y;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    y.push_back(static_cast<std::uint8_t>(std::lround(16 + 219 * (0.2126 * rgb[i] + 0.7152 * rgb[i + 1] + 0.0722 * rgb[i + 2]) / 255)));
  return y;
}

void save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every top-level box of an MP4 file, in order.
std::vector<std::string> mp4Boxes(const std::vector<std::uint8_t>& file) {
  std::vector<std::string> boxes;
  for (std::size_t at = 0; at + 8 <= file.size();) {
    std::uint64_t size = (std::uint64_t{file[at]} << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    boxes.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (size == 1 && at + 16 <= file.size()) {  // a 64-bit size follows the type
      size = 0;
      for (int i = 0; i < 8; ++i) size = size << 8 | file[at + 8 + i];
    }
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

struct FormatCase {
  VideoFormat format;
  const char* name;
  const char* container;  // as libavformat names the demuxer
  const char* codec;
  const char* pixelFormat;
  const char* matrix;
  const char* transfer;
  const char* range;
};

constexpr FormatCase formats[] = {
    {VideoFormat::mp4, "a.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "yuv420p", "bt709", "bt709", "tv"},
    {VideoFormat::webm, "a.webm", "matroska,webm", "vp9", "yuv420p", "bt709", "bt709", "tv"},
    {VideoFormat::mkv, "a.mkv", "matroska,webm", "ffv1", "bgr0", "gbr", "iec61966-2-1", "pc"},
};

// The lossy formats' fidelity on every frame: luma against BT.709 luma
// computed from the palette colours (a wrong matrix or range fails it).
constexpr double minimumLumaPsnr = 40.0;

class Video : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { frames_ = new std::vector<Screen::Pixels>(noonFrames(12)); }
  static void TearDownTestSuite() { delete frames_; }
  static const std::vector<Screen::Pixels>& frames() { return *frames_; }
  ScratchFolder dir;

 private:
  static inline std::vector<Screen::Pixels>* frames_ = nullptr;
};

TEST_F(Video, EachFormatReadsBackAsRecorded) {
  const struct {
    Enlargement size;
    FrameRate rate;
    std::size_t frames;
    // The colours as a player shows them, which the 4:2:0 chroma itself
    // bounds: about 31.8 dB at 960 x 720 and 24.3 dB at 320 x 200 on these
    // frames before any encoding.
    double minimumRgbPsnr;
  } layouts[] = {{defaultVideoSize, {10, 1}, 12, 28.0}, {{1, false}, {25, 2}, 7, 22.0}};
  for (const FormatCase& f : formats)
    for (const auto& l : layouts) {
      SCOPED_TRACE(::testing::Message() << f.name << " at " << enlargedWidth(l.size) << " x " << enlargedHeight(l.size));
      const std::vector<Screen::Pixels> shown(frames().begin(), frames().begin() + static_cast<long>(l.frames));
      const auto bytes = record(f.format, l.size, l.rate, shown);
      save(dir / f.name, bytes);
      const auto d = decodeVideo(dir / f.name);
      EXPECT_EQ(d.container, f.container);
      EXPECT_EQ(d.codec, f.codec);
      EXPECT_EQ(d.pixelFormat, f.pixelFormat);
      EXPECT_EQ(d.width, enlargedWidth(l.size));
      EXPECT_EQ(d.height, enlargedHeight(l.size));
      EXPECT_EQ(d.rateNumerator, l.rate.numerator);
      EXPECT_EQ(d.rateDenominator, l.rate.denominator);
      EXPECT_NEAR(d.seconds, static_cast<double>(l.frames) / l.rate.value(), 0.001);
      EXPECT_EQ(d.matrix, f.matrix);
      EXPECT_EQ(d.primaries, "bt709");
      EXPECT_EQ(d.transfer, f.transfer);
      EXPECT_EQ(d.range, f.range);
      if (f.format != VideoFormat::mkv) {
        EXPECT_EQ(d.chromaSite, "left");
      }
      ASSERT_EQ(d.frames.size(), l.frames);
      for (std::size_t i = 0; i < l.frames; ++i) {
        const auto rgb = expectedRgb(shown[i], l.size);
        if (f.format == VideoFormat::mkv) {
          EXPECT_TRUE(d.frames[i] == rgb) << "frame " << i << " is not exact";
          continue;
        }
        ASSERT_EQ(d.luma.size(), l.frames);
        EXPECT_GE(psnr(d.luma[i], expectedLuma(rgb)), minimumLumaPsnr) << "frame " << i;
        EXPECT_GE(psnr(d.frames[i], rgb), l.minimumRgbPsnr) << "frame " << i;
      }
    }
}

TEST_F(Video, SameFramesGiveTheSameBytes) {
  const std::vector<Screen::Pixels> shown(frames().begin(), frames().begin() + 6);
  for (const FormatCase& f : formats) {
    SCOPED_TRACE(f.name);
    const auto first = record(f.format, defaultVideoSize, {10, 1}, shown);
    EXPECT_TRUE(record(f.format, defaultVideoSize, {10, 1}, shown) == first);
    if (f.format == VideoFormat::mp4) {
      // The index ahead of the frames, so a player can start before the end arrives.
      const auto boxes = mp4Boxes(first);
      const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
      ASSERT_NE(moov, boxes.end());
      ASSERT_NE(mdat, boxes.end());
      EXPECT_LT(moov, mdat);
    }
  }
}

TEST(VideoFormat, FromTheExtension) {
  const std::pair<const char*, std::optional<VideoFormat>> cases[] = {
      {"a.mp4", VideoFormat::mp4}, {"dir.x/b.MP4", VideoFormat::mp4}, {"c.webm", VideoFormat::webm},
      {"d.mkv", VideoFormat::mkv}, {"e.Mkv", VideoFormat::mkv},       {"f.avi", std::nullopt},
      {"mp4", std::nullopt},       {".mp4", std::nullopt},            {"dir.mp4/g", std::nullopt},
      {"h.mp4.gif", std::nullopt}, {"i.", std::nullopt},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(videoFormatForName(name), format) << name;
}

}  // namespace
}  // namespace firedemo::capture
