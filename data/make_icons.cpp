// make_icons PICTURE.png X Y SIDE OUTDIR EMBED.cpp EMBED_SIZE SIZE...
//
// Crops the SIDE x SIDE square at (X, Y) of PICTURE, area-averages it down
// (or up) to each SIZE and writes OUTDIR/SIZExSIZE/firedemo.png, then writes
// the EMBED_SIZE icon's pixels to EMBED.cpp as the array behind
// windowIconPixels(). A build-time tool on libpng alone, so the icons and
// the window's icon need nothing the demo's own build lacks.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // four bytes a pixel, row-major
};

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "make_icons: " << why << "\n";
  std::exit(1);
}

Picture readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) fail(path + ": " + image.message);
  image.format = PNG_FORMAT_RGBA;
  Picture p{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  p.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) fail(path + ": " + image.message);
  return p;
}

void writePng(const std::string& path, const Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr)) fail(path + ": " + image.message);
}

// How much of source pixel j (of n, each `size` units wide) output pixel i
// (of `size`, each n units wide) covers: both rows span n * size units.
long overlap(int i, int j, int n, int size) {
  const long lo = std::max(static_cast<long>(i) * n, static_cast<long>(j) * size);
  const long hi = std::min(static_cast<long>(i + 1) * n, static_cast<long>(j + 1) * size);
  return std::max(0L, hi - lo);
}

// The side x side square at (x, y) averaged over each output pixel's area,
// exactly, rounded to the nearest value.
Picture areaAverage(const Picture& in, int x, int y, int side, int size) {
  Picture out{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  const long area = static_cast<long>(side) * side;
  for (int oy = 0; oy < size; ++oy) {
    for (int ox = 0; ox < size; ++ox) {
      long sum[4] = {};
      // The source pixels an output pixel reaches: [o * side / size, (o + 1) * side / size].
      for (int sy = oy * side / size; sy < side && sy <= (oy + 1) * side / size; ++sy) {
        const long wy = overlap(oy, sy, side, size);
        if (wy == 0) continue;
        for (int sx = ox * side / size; sx < side && sx <= (ox + 1) * side / size; ++sx) {
          const long w = wy * overlap(ox, sx, side, size);
          const std::uint8_t* px = &in.rgba[(static_cast<std::size_t>(y + sy) * in.width + x + sx) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += w * px[c];
        }
      }
      std::uint8_t* o = &out.rgba[(static_cast<std::size_t>(oy) * size + ox) * 4];
      for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>((sum[c] + area / 2) / area);
    }
  }
  return out;
}

void writeEmbedded(const std::string& path, const Picture& icon) {
  std::ofstream out(path);
  out << "// Made by data/make_icons.cpp from the " << icon.width << " x " << icon.height << " icon.\n"
      << "#include \"app/window_icon.hpp\"\n\nnamespace firedemo {\nnamespace {\n\n"
      << "constexpr std::uint8_t pixels[] = {";
  for (std::size_t i = 0; i < icon.rgba.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    out << ' ' << static_cast<int>(icon.rgba[i]) << ',';
  }
  out << "\n};\nstatic_assert(sizeof pixels == windowIconSize * windowIconSize * 4);\n\n}  // namespace\n\n"
      << "std::span<const std::uint8_t> windowIconPixels() { return pixels; }\n\n}  // namespace firedemo\n";
  if (!out.flush()) fail(path + ": cannot be written");
}

int number(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 100000) fail(std::string("not a size: ") + text);
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 9) fail("usage: make_icons PICTURE.png X Y SIDE OUTDIR EMBED.cpp EMBED_SIZE SIZE...");
  const Picture picture = readPng(argv[1]);
  const int x = number(argv[2]), y = number(argv[3]), side = number(argv[4]);
  if (side == 0 || x + side > picture.width || y + side > picture.height)
    fail(std::string(argv[1]) + ": the square lies outside the picture");
  const std::filesystem::path outdir = argv[5];
  const int embedSize = number(argv[7]);
  bool embedded = false;
  for (int i = 8; i < argc; ++i) {
    const int size = number(argv[i]);
    if (size == 0) fail("an icon of size 0");
    const Picture icon = areaAverage(picture, x, y, side, size);
    const auto dir = outdir / (std::to_string(size) + "x" + std::to_string(size));
    std::filesystem::create_directories(dir);
    writePng((dir / "firedemo.png").string(), icon);
    if (size == embedSize) {
      writeEmbedded(argv[6], icon);
      embedded = true;
    }
  }
  if (!embedded) fail("no icon of the embedded size " + std::to_string(embedSize));
  return 0;
}
