#include "app/capture/png_writer.hpp"

#include <png.h>

#include <cstring>

namespace firedemo::capture {

std::vector<std::uint8_t> encodePng(const Screen::Pixels& pixels, const Palette& palette, PngLayout layout) {
  const int width = pngWidth(layout), height = pngHeight(layout);

  std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height);
  std::vector<std::uint8_t> wideRow(static_cast<std::size_t>(width));
  int lastSource = -1;
  for (int row = 0; row < height; ++row) {
    const int source = sourceRow(row, layout);
    if (source != lastSource) {
      const ColourIndex* in = pixels.data() + Screen::index(0, source);
      for (int x = 0; x < width; ++x) wideRow[x] = in[x / layout.scale];
      lastSource = source;
    }
    std::memcpy(image.data() + static_cast<std::size_t>(row) * width, wideRow.data(), wideRow.size());
  }

  std::uint8_t colourMap[256 * 3];
  const auto wide = widenPalette(palette);
  for (int i = 0; i < 256; ++i) {
    colourMap[3 * i] = wide[i].red;
    colourMap[3 * i + 1] = wide[i].green;
    colourMap[3 * i + 2] = wide[i].blue;
  }

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  png.colormap_entries = 256;

  std::vector<std::uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(png));
  png_alloc_size_t size = out.size();
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.data(), width, colourMap)) {
    EncodeError e{png.message};
    png_image_free(&png);
    throw e;
  }
  out.resize(size);
  return out;
}

}  // namespace firedemo::capture
