#include "platform/terminal/kitty_encoder.hpp"

#include <cstring>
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

}  // namespace

struct KittyEncoder::Deflate {
  z_stream stream{};
  Deflate() {
    // Level 1: the picture's long runs of repeated pixels and rows compress
    // about as well as at higher levels, several times faster.
    if (deflateInit(&stream, 1) != Z_OK) throw std::bad_alloc();
  }
  ~Deflate() { deflateEnd(&stream); }
};

namespace {

constexpr int maxCanvasWidth = Screen::width * maxImageScale;
constexpr int maxCanvasHeight = Screen::aspectHeight * maxImageScale;

// The cells, at least `pixels` x scale pixels, that are a whole number of
// the sent image's pixels at that scale.
int cellsFor(int pixels, int scale, int cellSize) {
  int cells = (pixels * scale + cellSize - 1) / cellSize;
  while (cells * cellSize % scale != 0) ++cells;
  return cells;
}

// Kitty scales the picture where a canvas of whole cells holds it at the
// scale (the largest scale down from the layout's that has room for one);
// at scale 1 it is sent as it is shown.
KittyEncoder::Placement placementFor(ImageLayout& layout, CellPixels cell, int columns, int rows) {
  for (int s = layout.scale; s > 1; --s) {
    const ImageLayout l = layOutImage(columns, rows, cell, 0, 0, false, s);
    KittyEncoder::Placement p;
    p.pictureX = l.offsetX / s;
    p.pictureY = l.offsetY / s;
    p.columns = cellsFor(p.pictureX + Screen::width, s, cell.width);
    p.rows = cellsFor(p.pictureY + Screen::aspectHeight, s, cell.height);
    p.width = p.columns * cell.width / s;
    p.height = p.rows * cell.height / s;
    // The canvas within the largest image's bound, as the image.
    if (l.column + p.columns <= columns && l.row + p.rows <= rows && p.width <= maxCanvasWidth &&
        p.height <= maxCanvasHeight) {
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

}  // namespace

KittyEncoder::KittyEncoder(const ImageLayout& layout, CellPixels cell, int columns, int rows)
    : layout_(layout),
      placement_(placementFor(layout_, cell, columns, rows)),
      rgb_(static_cast<std::size_t>(placement_.width) * static_cast<std::size_t>(placement_.height) * 3, 0),
      deflate_(std::make_unique<Deflate>()) {
  compressed_.resize(deflateBound(&deflate_->stream, static_cast<uLong>(rgb_.size())));
}

KittyEncoder::~KittyEncoder() = default;

std::string_view KittyEncoder::removalBytes() const {
  // Deletes the image and frees its data.
  return "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
}

const std::string& KittyEncoder::encode(const Screen::Pixels& pixels, const Palette& palette) {
  out_.clear();
  if (last_.same(pixels, palette) && !full_) return out_;

  // Each screen row once, then again where the aspect repeats it; the
  // canvas around the picture stays black.
  const auto colours = widenPalette(palette);
  const Placement& p = placement_;
  const std::size_t rowBytes = static_cast<std::size_t>(p.width) * 3;
  const std::size_t pictureBytes = static_cast<std::size_t>(Screen::width) * 3;
  int built = -1;
  for (int y = 0; y < Screen::aspectHeight; ++y) {
    std::uint8_t* row = &rgb_[static_cast<std::size_t>(p.pictureY + y) * rowBytes + static_cast<std::size_t>(p.pictureX) * 3];
    const int source = imageSourceRow(y, 1);
    if (source == built) {
      std::memcpy(row, row - rowBytes, pictureBytes);
      continue;
    }
    built = source;
    const ColourIndex* from = &pixels[static_cast<std::size_t>(source) * Screen::width];
    std::uint8_t* out = row;
    for (int x = 0; x < Screen::width; ++x) {
      const Rgb8 c = colours[from[x]];
      *out++ = c.red;
      *out++ = c.green;
      *out++ = c.blue;
    }
  }

  z_stream& z = deflate_->stream;
  deflateReset(&z);
  z.next_in = rgb_.data();
  z.avail_in = static_cast<uInt>(rgb_.size());
  z.next_out = compressed_.data();
  z.avail_out = static_cast<uInt>(compressed_.size());
  deflate(&z, Z_FINISH);
  const std::size_t compressedSize = compressed_.size() - z.avail_out;

  beginImage(out_, full_, p.row, p.column);
  // One transmission and placement: the same image and placement ids
  // replace the last frame in place; C=1 leaves the cursor where it is.
  base64_.clear();
  appendBase64(base64_, compressed_.data(), compressedSize);
  for (std::size_t at = 0; at < base64_.size() || at == 0; at += chunkCharacters) {
    const bool more = at + chunkCharacters < base64_.size();
    out_ += "\x1b_G";
    if (at == 0) {
      out_ += "a=T,f=24,o=z,q=2,C=1,i=1,p=1,s=";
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
