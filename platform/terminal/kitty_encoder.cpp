#include "platform/terminal/kitty_encoder.hpp"

#include <cstring>
#include <zlib.h>

namespace firedemo::terminal {
namespace {

// The base64 characters of a chunk: a multiple of 4, under the 4096 the
// protocol allows.
constexpr std::size_t chunkCharacters = 4096;

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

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

KittyEncoder::KittyEncoder(const ImageLayout& layout)
    : layout_(layout),
      rgb_(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height) * 3),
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

  // Each screen row once, widened s times, then repeated for the rows of
  // the image it covers (screen row = image row x 200 / 240 s).
  const auto colours = widenPalette(palette);
  const int s = layout_.scale;
  const std::size_t rowBytes = static_cast<std::size_t>(layout_.width) * 3;
  int built = -1;
  for (int y = 0; y < layout_.height; ++y) {
    std::uint8_t* row = &rgb_[static_cast<std::size_t>(y) * rowBytes];
    const int source = y * Screen::height / layout_.height;
    if (source == built) {
      std::memcpy(row, row - rowBytes, rowBytes);
      continue;
    }
    built = source;
    const ColourIndex* from = &pixels[static_cast<std::size_t>(source) * Screen::width];
    std::uint8_t* p = row;
    for (int x = 0; x < Screen::width; ++x) {
      const Rgb8 c = colours[from[x]];
      for (int k = 0; k < s; ++k) {
        *p++ = c.red;
        *p++ = c.green;
        *p++ = c.blue;
      }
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

  out_ += "\x1b[?2026h";
  if (full_) {
    out_ += clearToBlack;
    full_ = false;
  }
  out_ += "\x1b[";
  appendNumber(out_, layout_.row + 1);
  out_ += ';';
  appendNumber(out_, layout_.column + 1);
  out_ += 'H';
  // One transmission and placement: the same image and placement ids
  // replace the last frame in place; C=1 leaves the cursor where it is.
  std::string data;
  data.reserve((compressedSize + 2) / 3 * 4);
  appendBase64(data, compressed_.data(), compressedSize);
  for (std::size_t at = 0; at < data.size() || at == 0; at += chunkCharacters) {
    const bool more = at + chunkCharacters < data.size();
    out_ += "\x1b_G";
    if (at == 0) {
      out_ += "a=T,f=24,o=z,q=2,C=1,i=1,p=1,s=";
      appendNumber(out_, layout_.width);
      out_ += ",v=";
      appendNumber(out_, layout_.height);
      out_ += ",X=";
      appendNumber(out_, layout_.offsetX);
      out_ += ",Y=";
      appendNumber(out_, layout_.offsetY);
      out_ += ',';
    } else {
      out_ += "q=2,";
    }
    out_ += more ? "m=1;" : "m=0;";
    out_.append(data, at, chunkCharacters);
    out_ += "\x1b\\";
  }
  out_ += "\x1b[?2026l";
  return out_;
}

}  // namespace firedemo::terminal
