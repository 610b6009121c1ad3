/*
 * Enlarges the screen's palette indices, widens the palette to 8 bits a channel, and has libpng's
 * simplified API write both as one colour-mapped PNG in memory.
 */
#include "app/capture/png_writer.hpp"

#include <png.h>

namespace firedemo::capture {

std::vector<std::uint8_t> encodePng(const Screen::Pixels& pixels, const Palette& palette, Enlargement enlargement) {
  const int width = enlargedWidth(enlargement), height = enlargedHeight(enlargement);
  const std::vector<std::uint8_t> image = enlarge(pixels, enlargement);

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

  // The buffer starts at libpng's worst-case size for this image, so one call is enough: size goes
  // in as the capacity and comes back as the length used.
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
