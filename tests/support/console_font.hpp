#pragma once
// The console font the text services' glyphs come from, read straight from
// the file Debian installs (console-setup-linux): a gzip-compressed PSF1
// font of 8 x 8 glyphs with a Unicode table. The tests compare the project's
// glyphs and pictures with it, so a changed bit in the glyph table shows.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace firedemo::testing {

#ifndef FIREDEMO_CONSOLE_FONT
#define FIREDEMO_CONSOLE_FONT "/usr/share/consolefonts/Uni2-VGA8.psf.gz"
#endif

inline constexpr const char* consoleFontPath = FIREDEMO_CONSOLE_FONT;

struct ConsoleFont {
  using Rows = std::array<std::uint8_t, 8>;  // top row first, top bit leftmost
  std::vector<Rows> glyphs;
  std::map<char32_t, std::size_t> glyphOf;  // code point -> its first glyph

  // The glyph of a code point, or blank when the font has none.
  Rows operator[](char32_t point) const {
    const auto it = glyphOf.find(point);
    return it == glyphOf.end() ? Rows{} : glyphs[it->second];
  }
};

// Reads and decodes the font; throws with the reason when it cannot.
inline ConsoleFont readConsoleFont(const std::string& path = consoleFontPath) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    throw std::runtime_error(path + ": cannot be opened (tools/install-deps tests installs console-setup-linux)");
  }
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[4096];
  int n;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
  const bool readFailed = n < 0;
  gzclose(file);
  if (readFailed) throw std::runtime_error(path + ": not a readable gzip file");

  // PSF1: magic 36 04, a mode byte (1: 512 glyphs, 2: a Unicode table), the
  // glyph height; then the glyphs; then, per glyph, 16-bit little-endian
  // code points ending in FFFF, FFFE starting its multi-point sequences.
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) throw std::runtime_error(path + ": not a PSF1 font");
  const std::uint8_t mode = data[2];
  if (data[3] != 8) throw std::runtime_error(path + ": glyphs are not 8 rows high");
  if ((mode & 2) == 0) throw std::runtime_error(path + ": no Unicode table");
  const std::size_t count = (mode & 1) ? 512 : 256;
  if (data.size() < 4 + 8 * count) throw std::runtime_error(path + ": cut short");

  ConsoleFont font;
  for (std::size_t g = 0; g < count; ++g) {
    ConsoleFont::Rows rows;
    for (std::size_t r = 0; r < 8; ++r) rows[r] = data[4 + 8 * g + r];
    font.glyphs.push_back(rows);
  }
  std::size_t glyph = 0;
  bool inSequence = false;
  for (std::size_t at = 4 + 8 * count; at + 1 < data.size() && glyph < count; at += 2) {
    const unsigned value = data[at] | (data[at + 1] << 8);
    if (value == 0xFFFF) {
      ++glyph;
      inSequence = false;
    } else if (value == 0xFFFE) {
      inSequence = true;
    } else if (!inSequence) {
      font.glyphOf.emplace(static_cast<char32_t>(value), glyph);  // the first glyph listed wins
    }
  }
  if (glyph != count) throw std::runtime_error(path + ": the Unicode table is cut short");
  return font;
}

}  // namespace firedemo::testing
