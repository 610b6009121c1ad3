#include "platform/terminal/kitty_encoder.hpp"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <string>
#include <png.h>
#include <zlib.h>

namespace firedemo::terminal {
namespace {

// The base64 characters of a chunk: a multiple of 4, under the 4096 the
// protocol allows.
constexpr std::size_t chunkCharacters = 4096;

void appendBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t start = out.size();
  out.resize(start + (size + 2) / 3 * 4);
  char* p = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    *p++ = digits[v >> 18];
    *p++ = digits[(v >> 12) & 63];
    *p++ = digits[(v >> 6) & 63];
    *p++ = digits[v & 63];
  }
  if (i < size) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (i + 1 < size ? std::uint32_t{data[i + 1]} << 8 : 0);
    *p++ = digits[v >> 18];
    *p++ = digits[(v >> 12) & 63];
    *p++ = i + 1 < size ? digits[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
}

// The cells, at least `pixels` x scale pixels, that are a whole number of
// the sent image's pixels at that scale.
int cellsFor(int pixels, int scale, int cellSize) {
  int cells = (pixels * scale + cellSize - 1) / cellSize;
  while (cells * cellSize % scale != 0) ++cells;
  return cells;
}

// Kitty widens the picture where a canvas of whole cells holds it at the
// scale (the largest scale down from the layout's that has room for one);
// at scale 1 it is sent as it is shown.
KittyEncoder::Placement placementFor(ImageLayout& layout, CellPixels cell, int columns, int rows) {
  for (int s = layout.scale; s > 1; --s) {
    const ImageLayout l = layOutImage(columns, rows, cell, 0, 0, false, s);
    KittyEncoder::Placement p;
    p.pictureX = l.offsetX / s;
    p.pictureY = l.offsetY;
    p.columns = cellsFor(p.pictureX + Screen::width, s, cell.width);
    p.rows = cellsFor(p.pictureY + l.height, 1, cell.height);
    p.width = p.columns * cell.width / s;
    p.height = p.rows * cell.height;
    // The canvas where the text area has room for it. It needs no bound of
    // its own: for the cells believed (maxReportedCellPixels a side at
    // most) it is at most 1280 pixels wide, and its rows are the picture's
    // and less than two cells more.
    if (l.column + p.columns <= columns && l.row + p.rows <= rows) {
      p.column = l.column;
      p.row = l.row;
      layout = l;
      return p;
    }
  }
  layout = layOutImage(columns, rows, cell, 0, 0, false, 1);
  return {.width = layout.width,
          .height = layout.height,
          .column = layout.column,
          .row = layout.row,
          .offsetX = layout.offsetX,
          .offsetY = layout.offsetY};
}

// Where libpng writes the PNG: appended to a vector.
extern "C" void appendToVector(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");  // no exception through libpng's frames
  }
}
extern "C" void flushNothing(png_structp) {}

}  // namespace

KittyEncoder::KittyEncoder(const ImageLayout& layout, CellPixels cell, int columns, int rows)
    : layout_(layout),
      placement_(placementFor(layout_, cell, columns, rows)),
      rows_(static_cast<std::size_t>(placement_.width) * (Screen::height + 1), 0),
      imageRows_(static_cast<std::size_t>(placement_.height)) {
  // Each image row shows the margin's row or a screen row's.
  const Placement& p = placement_;
  const int pictureHeight = Screen::aspectHeight * layout_.scale;
  const auto rowAt = [&](int r) { return &rows_[static_cast<std::size_t>(r) * static_cast<std::size_t>(p.width)]; };
  for (int y = 0; y < p.height; ++y) {
    const int py = y - p.pictureY;
    imageRows_[static_cast<std::size_t>(y)] = py >= 0 && py < pictureHeight ? rowAt(1 + imageSourceRow(py, layout_.scale)) : rowAt(0);
  }
}

KittyEncoder::~KittyEncoder() = default;

std::string_view KittyEncoder::removalBytes() const {
  // Deletes the image and frees its data.
  static const std::string bytes = "\x1b_Ga=d,d=I,i=" + std::to_string(kittyImageId) + ",q=2\x1b\\";
  return bytes;
}

void KittyEncoder::writePng(const Screen::Pixels& pixels, const Palette& palette) {
  const Placement& p = placement_;
  auto colours = widenPalette(palette);
  std::array<bool, 256> used{};
  for (const ColourIndex c : pixels) used[c] = true;
  bool blacken = false;
  const int margin = marginIndex(used, colours, blacken);
  if (blacken) colours[static_cast<std::size_t>(margin)] = {0, 0, 0};
  const auto width = static_cast<std::size_t>(p.width);
  if (margin != marginIndex_) {  // the margins in the new index
    std::fill(rows_.begin(), rows_.end(), static_cast<std::uint8_t>(margin));
    marginIndex_ = margin;
  }
  for (int y = 0; y < Screen::height; ++y) {
    std::copy_n(&pixels[static_cast<std::size_t>(y) * Screen::width], Screen::width,
                &rows_[(1 + static_cast<std::size_t>(y)) * width + static_cast<std::size_t>(p.pictureX)]);
  }
  png_color plte[256];
  for (std::size_t i = 0; i < 256; ++i) plte[i] = {colours[i].red, colours[i].green, colours[i].blue};

  png_.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {  // out of memory: no image this frame
    png_destroy_write_struct(&png, &info);
    png_.clear();
    return;
  }
  png_set_write_fn(png, &png_, appendToVector, flushNothing);
  // Every row filtered "up": a repeated row becomes zeros, a new one its
  // differences from the row above; runs (of zeros above all) compress as
  // well at level 1 as higher, and as runs only, fastest.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_PLTE(png, info, plte, 256);
  png_write_info(png, info);
  png_write_rows(png, const_cast<png_bytepp>(imageRows_.data()), static_cast<png_uint_32>(imageRows_.size()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

const std::string& KittyEncoder::encode(const Screen::Pixels& pixels, const Palette& palette) {
  out_.clear();
  if (last_.same(pixels, palette) && !full_) return out_;
  writePng(pixels, palette);
  if (png_.empty()) {
    last_.forget();
    return out_;
  }
  const Placement& p = placement_;
  beginImage(out_, full_, p.row, p.column);
  // One transmission and placement: the same image and placement ids
  // replace the last frame in place; C=1 leaves the cursor where it is.
  base64_.clear();
  appendBase64(base64_, png_.data(), png_.size());
  for (std::size_t at = 0; at < base64_.size() || at == 0; at += chunkCharacters) {
    const bool more = at + chunkCharacters < base64_.size();
    out_ += "\x1b_G";
    if (at == 0) {
      out_ += "a=T,f=100,q=2,C=1,i=";
      appendNumber(out_, kittyImageId);
      out_ += ",p=1,s=";
      appendNumber(out_, p.width);
      out_ += ",v=";
      appendNumber(out_, p.height);
      if (p.columns > 0) {
        out_ += ",c=";
        appendNumber(out_, p.columns);
        out_ += ",r=";
        appendNumber(out_, p.rows);
      } else {
        out_ += ",X=";
        appendNumber(out_, p.offsetX);
        out_ += ",Y=";
        appendNumber(out_, p.offsetY);
      }
      out_ += ',';
    } else {
      out_ += "q=2,";
    }
    out_ += more ? "m=1;" : "m=0;";
    out_.append(base64_, at, chunkCharacters);
    out_ += "\x1b\\";
  }
  out_ += "\x1b[?2026l";
  return out_;
}

}  // namespace firedemo::terminal
