/*
 * Turns encoded PNG and GIF bytes into plain structures that tests can compare field by field.
 * Both decoders pull their input from a MemoryReader through a small callback, and a rejected file
 * ends as std::runtime_error after the library's own structures are freed. The PNG side also lists
 * the chunk names by walking the bytes itself, and the GIF side replays the frames onto one
 * canvas.
 */
#include "tests/app/capture/decoders.hpp"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace firedemo::capture::testing {

std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Holds a reference, so the byte vector must outlive the decoding. A read past the end is cut to
// what is left, which keeps `at` within the size; the short count tells the callback that the data
// ran out.
struct MemoryReader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  std::size_t read(std::uint8_t* out, std::size_t n) {
    const std::size_t k = std::min(n, bytes.size() - at);
    std::memcpy(out, bytes.data() + at, k);
    at += k;
    return k;
  }
};

// libpng takes a return from this callback to mean that all n bytes arrived, so a short read must
// leave through png_error, which jumps back to the setjmp in readPng.
void readPngData(png_structp png, png_bytep out, png_size_t n) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->read(out, n) != n) png_error(png, "file ends too soon");
}

// libpng reports errors by longjmp; this function keeps no objects with
// destructors across the jump.
bool readPng(png_structp png, png_infop info, MemoryReader* reader, DecodedPng* out) {
  // setjmp gives 0 on the first pass and non-zero when an error jumps back here. What was decoded
  // by then stays in `out`, which the caller owns and destroys normally.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, reader, readPngData);
  png_read_info(png, info);
  out->width = static_cast<int>(png_get_image_width(png, info));
  out->height = static_cast<int>(png_get_image_height(png, info));
  out->bitDepth = png_get_bit_depth(png, info);
  out->colourType = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &plte, &count) & PNG_INFO_PLTE)
    for (int i = 0; i < count; ++i) out->palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  // One byte a pixel, the row layout of an 8-bit palette image; libpng writes each row straight
  // into its place.
  out->indices.resize(static_cast<std::size_t>(out->width) * out->height);
  for (int y = 0; y < out->height; ++y) png_read_row(png, out->indices.data() + static_cast<std::size_t>(y) * out->width, nullptr);
  // Reads on to IEND, so damage after the last row is also rejected.
  png_read_end(png, nullptr);
  return true;
}

// Unlike the PNG callback, this one returns the count, and giflib itself treats a short one as a
// read error.
int readGifData(GifFileType* gif, GifByteType* out, int n) {
  return static_cast<int>(static_cast<MemoryReader*>(gif->UserData)->read(out, static_cast<std::size_t>(n)));
}

}  // namespace

DecodedPng decodePng(const std::vector<std::uint8_t>& file) {
  DecodedPng out;
  // Chunks start after the 8-byte signature. Each has 4 bytes of length, 4 of name, the data and 4
  // of checksum, hence 12 + length: IHDR with 13 data bytes leads from 8 to 33.
  for (std::size_t at = 8; at + 8 <= file.size();) {
    const std::size_t length = (std::size_t{file[at]} << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    out.chunks.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
    at += 12 + length;
  }
  MemoryReader reader{file};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = readPng(png, info, &reader, &out);
  // Runs on success and failure alike, before the throw, so neither path leaks the two structures.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) throw std::runtime_error("libpng rejected the file");
  return out;
}

DecodedGif decodeGif(const std::vector<std::uint8_t>& file) {
  MemoryReader reader{file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, readGifData, &error);
  if (gif == nullptr) throw std::runtime_error(std::string("giflib: ") + GifErrorString(error));
  if (DGifSlurp(gif) != GIF_OK) {
    // The error code sits in the structure that DGifCloseFile frees, so it is read first.
    const std::string message = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    throw std::runtime_error("giflib: " + message);
  }
  DecodedGif out;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  if (gif->SColorMap != nullptr)
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType c = gif->SColorMap->Colors[i];
      out.palette.push_back({c.Red, c.Green, c.Blue});
    }
  // The looping extension sits before the first image: an application
  // block "NETSCAPE2.0" followed by the sub-block {1, count low, count high}.
  if (gif->ImageCount > 0) {
    const SavedImage& first = gif->SavedImages[0];
    // The name and the count are separate neighbouring blocks in giflib's list, so the search
    // looks at pairs and stops one short of the end.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
      const ExtensionBlock& app = first.ExtensionBlocks[i];
      const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
      if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
          std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1)
        out.loops = data.Bytes[1] == 0 && data.Bytes[2] == 0;
    }
  }
  // One canvas serves all frames: pixels a frame does not cover keep their earlier value. Disposal
  // modes are only recorded, not acted on.
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(out.width) * out.height, 0);
  for (int f = 0; f < gif->ImageCount; ++f) {
    const SavedImage& image = gif->SavedImages[f];
    // These values stand for a frame without a control block. NO_TRANSPARENT_COLOR is -1, which no
    // pixel value from 0 to 255 equals, so every pixel is then drawn.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, f, &control);
    out.delays.push_back(control.DelayTime);
    out.disposals.push_back(control.DisposalMode);
    out.transparent.push_back(control.TransparentColor);
    const GifImageDesc& d = image.ImageDesc;
    out.frameWidths.push_back(d.Width);
    out.frameHeights.push_back(d.Height);
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const std::uint8_t v = image.RasterBits[y * d.Width + x];
        if (v == control.TransparentColor) continue;
        if (d.Left + x < out.width && d.Top + y < out.height)
          canvas[static_cast<std::size_t>(d.Top + y) * out.width + d.Left + x] = v;
      }
    // Pushes a copy, so later frames do not alter the pictures already stored.
    out.canvases.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return out;
}

}  // namespace firedemo::capture::testing
