// A long run of unpaced frames (fire, message bar, key poll) through the real
// services, checking after every frame what must always hold:
// - every pixel has a colour its place allows: the fire regions only 0 and
//   40-45, the caption cells 0 and 40, the fuel line 40 from x = 1 with
//   (0, 199) at 0, the message bar's rows only its letter and background
//   colours, and every other pixel 0;
// - the message schedule: the counter and the line after frame n follow from
//   n alone, and the bar's rows are those of 199 frames before;
// - memory does not grow (the peak resident size, sampled).
//
// firedemo_soak [--frames N] [GoogleTest flags]; N defaults to 1,000,000.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "demo/fire.hpp"
#include "demo/message_bar.hpp"
#include "services/screen/screen.hpp"
#include "tests/support/headless_demo.hpp"

namespace firedemo {
namespace {

constexpr long defaultFrames = 1'000'000;
constexpr int cycle = 199;
constexpr int barTop = 14, barBottom = 30;
constexpr int barBytes = (barBottom - barTop + 1) * Screen::width;
constexpr long memoryBaselineFrame = 1000;
constexpr long memorySampleEvery = 100'000;
constexpr long allowedGrowthKilobytes = 1024;

// Which colours each pixel may hold. Every set is at most two colours and
// one range: v == a, v == b, or lo <= v <= hi.
struct ColourSet {
  std::uint8_t a, b, lo, hi;
  static ColourSet only(int c) { return pair(c, c); }
  static ColourSet pair(int c, int d) {
    const auto u = [](int v) { return static_cast<std::uint8_t>(v); };
    return {u(c), u(d), u(c), u(c)};
  }
  friend bool operator==(const ColourSet&, const ColourSet&) = default;
};

class AllowedColours {
 public:
  AllowedColours() {
    std::vector<ColourSet> map(Screen::pixelCount, ColourSet::only(0));
    const auto fill = [&](int left, int top, int right, int bottom, ColourSet set) {
      for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= std::min(right, Screen::width - 1); ++x) map[Screen::index(x, y)] = set;
    };
    // The caption cells (glyph pixels 40, others 0), then the fire regions
    // over them.
    const ColourSet caption = ColourSet::pair(0, 40);
    fill(32, 72, 87, 79, caption);
    fill(88, 104, 159, 111, caption);
    for (const FireRegion& r : fireRegions) fill(r.left, r.top, r.right, r.bottom, {0, 0, 40, hottestFlame});
    fill(1, 199, 319, 199, ColourSet::only(fuelColour));
    // The bar: background y + 3 from x = 1; on text row 3 the letters, 2y
    // where they are recoloured (x = 10 to 310) and 40 elsewhere; column 0
    // is never painted.
    for (int y = barTop; y <= barBottom; ++y) {
      if (y >= 16 && y <= 23) {
        fill(0, y, 0, y, caption);
        fill(1, y, 9, y, ColourSet::pair(40, y + 3));
        fill(10, y, 310, y, ColourSet::pair(2 * y, y + 3));
        fill(311, y, 319, y, ColourSet::pair(40, y + 3));
      } else {
        fill(1, y, 319, y, ColourSet::only(y + 3));
      }
    }
    // Runs of one set, so the check is a few tight loops a row.
    for (int i = 0; i < Screen::pixelCount; ++i) {
      if (i % Screen::width == 0 || !(map[i] == runs_.back().set)) runs_.push_back({i, i, map[i]});
      ++runs_.back().end;
    }
  }

  // The index of the first pixel out of place, or -1.
  int firstWrong(const Screen::Pixels& px) const {
    for (const Run& r : runs_) {
      const ColourSet s = r.set;
      const auto span = static_cast<std::uint8_t>(s.hi - s.lo);
      std::uint8_t wrong = 0;
      for (int i = r.begin; i < r.end; ++i) {
        const std::uint8_t v = px[i];
        wrong |= static_cast<std::uint8_t>(!((v == s.a) | (v == s.b) | (static_cast<std::uint8_t>(v - s.lo) <= span)));
      }
      if (wrong != 0)
        for (int i = r.begin; i < r.end; ++i) {
          const std::uint8_t v = px[i];
          if (v != s.a && v != s.b && (v < s.lo || v > s.hi)) return i;
        }
    }
    return -1;
  }

 private:
  struct Run {
    int begin, end;
    ColourSet set;
  };
  std::vector<Run> runs_;
};

// The counter after the increment of frame n (1-based), 2 to 200, and the
// line (1-18) that frame shows.
int counterOfFrame(long n) { return static_cast<int>((n - 1) % cycle) + 2; }
int lineOfFrame(long n) {
  const int k = counterOfFrame(n);
  return k < 10 ? 1 : std::min(k / 10 + 1, messageCount);
}

long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class Soak : public ::testing::Test {
 public:
  explicit Soak(long frames) : frames_(frames) {}

  void TestBody() override {
    testing::HeadlessDemo demo;
    const Screen& screen = demo.screen();
    const MessageBar& bar = demo.demo().messageBar();
    const MessageTable table = bar.table;

    const AllowedColours allowed;
    std::vector<std::uint8_t> barHistory(static_cast<std::size_t>(cycle) * barBytes);
    long baseline = 0, peak = 0;
    const auto started = std::chrono::steady_clock::now();
    for (long n = 1; n <= frames_; ++n) {
      ASSERT_TRUE(demo.next());

      const Screen::Pixels& px = screen.pixels();
      if (const int i = allowed.firstWrong(px); i >= 0)
        FAIL() << "frame " << n << ": pixel (" << i % Screen::width << ", " << i / Screen::width << ") is "
               << int{px[i]};

      const int k = counterOfFrame(n);
      ASSERT_EQ(bar.frameCounter, k == 200 ? 1 : k) << "frame " << n;
      ASSERT_EQ(bar.currentMessage, table[lineOfFrame(n) - 1]) << "frame " << n;

      std::uint8_t* previous = &barHistory[static_cast<std::size_t>(n % cycle) * barBytes];
      const std::uint8_t* now = &px[Screen::index(0, barTop)];
      if (n > cycle) {
        ASSERT_EQ(std::memcmp(previous, now, barBytes), 0)
            << "the bar of frame " << n << " differs from frame " << n - cycle;
      }
      std::memcpy(previous, now, barBytes);

      if (n == memoryBaselineFrame) baseline = peakResidentKilobytes();
      if (n > memoryBaselineFrame && (n % memorySampleEvery == 0 || n == frames_)) {
        peak = peakResidentKilobytes();
        ASSERT_LE(peak - baseline, allowedGrowthKilobytes) << "frame " << n << ": peak resident size grew from "
                                                           << baseline << " KB to " << peak << " KB";
      }
    }
    ASSERT_EQ(bar.table, table);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("%ld frames in %.1f s (%.1f us a frame); peak resident size %ld KB after frame %ld, %ld KB at the end\n",
                frames_, took.count(), 1e6 * took.count() / static_cast<double>(frames_), baseline,
                memoryBaselineFrame, peak);
  }

 private:
  long frames_;
};

}  // namespace
}  // namespace firedemo

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  long frames = firedemo::defaultFrames;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    char* end = nullptr;
    if (a == "--frames" && i + 1 < argc) frames = std::strtol(argv[++i], &end, 10);
    if (a != "--frames" || end == nullptr || *end != '\0' || frames < 1) {
      std::fprintf(stderr, "usage: firedemo_soak [--frames N] [GoogleTest flags]\n");
      return 2;
    }
  }
  ::testing::RegisterTest("Soak", "InvariantsHoldEveryFrame", nullptr, nullptr, __FILE__, __LINE__,
                          [frames]() -> ::testing::Test* { return new firedemo::Soak(frames); });
  return RUN_ALL_TESTS();
}
