#include "platform/terminal/sixel_encoder.hpp"

#include <algorithm>
#include <charconv>

namespace firedemo::terminal {
namespace {

// `count` columns of one sixel: repeated with "!n" where that is shorter.
void appendRun(std::string& out, int count, char sixel) {
  if (count > 3) {
    out += '!';
    appendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}


// `size` pixels up to whole cells of `cellSize`, unless that passes `most`
// (0: no bound).
int wholeCells(int size, int cellSize, int most) {
  const int whole = cellSize > 0 ? (size + cellSize - 1) / cellSize * cellSize : size;
  return most > 0 && whole > most ? size : whole;
}

}  // namespace

SixelEncoder::SixelEncoder(const ImageLayout& layout, CellPixels cell, int maxWidth, int maxHeight)
    : layout_(layout),
      imageWidth_(wholeCells(layout.width, cell.width, maxWidth)),
      imageHeight_(wholeCells(layout.height, cell.height, maxHeight)),
      bits_(static_cast<std::size_t>(256) * Screen::width, 0) {
  firstColumn_.fill(-1);
  lastColumn_.fill(-1);
}

// Six image rows from `firstRow`: for each register they use, "#n" and its
// sixels across, runs of columns as one; "$" goes back to the band's start
// for the next register. The margin register also draws the black right of
// and below the picture.
void SixelEncoder::encodeBand(const Screen::Pixels& pixels, int firstRow, int margin) {
  // The band's rows as the screen rows they show, each once with the bits
  // of all the band's rows that show it (at scale 2 and above, rows repeat);
  // rows below the picture are the margin's across.
  std::array<std::pair<int, std::uint8_t>, 6> sources{};
  int distinct = 0;
  std::uint8_t bandBits = 0, belowBits = 0;
  for (int k = 0; k < std::min(6, imageHeight_ - firstRow); ++k) {
    const auto bit = static_cast<std::uint8_t>(1u << k);
    bandBits |= bit;
    if (firstRow + k >= layout_.height) {
      belowBits |= bit;
      continue;
    }
    const int source = imageSourceRow(firstRow + k, layout_.scale);
    if (distinct > 0 && sources[distinct - 1].first == source) {
      sources[distinct - 1].second |= bit;
    } else {
      sources[distinct++] = {source, bit};
    }
  }
  for (int k = 0; k < distinct; ++k) {
    const ColourIndex* row = &pixels[static_cast<std::size_t>(sources[k].first) * Screen::width];
    const std::uint8_t bit = sources[k].second;
    for (int x = 0; x < Screen::width; ++x) {
      const ColourIndex c = row[x];
      const auto column = static_cast<std::int16_t>(x);
      if (firstColumn_[c] < 0) {
        firstColumn_[c] = column;
        bandRegisters_.push_back(c);
      } else if (column < firstColumn_[c]) {  // first seen further right in a row above
        firstColumn_[c] = column;
      }
      lastColumn_[c] = std::max(lastColumn_[c], column);
      bits_[static_cast<std::size_t>(c) * Screen::width + static_cast<std::size_t>(x)] |= bit;
    }
  }
  const int rightMargin = imageWidth_ - layout_.width;
  if (belowBits != 0 || rightMargin > 0) {
    const auto m = static_cast<std::size_t>(margin);
    if (firstColumn_[m] < 0) bandRegisters_.push_back(static_cast<std::uint8_t>(margin));
    if (belowBits != 0) {
      for (int x = 0; x < Screen::width; ++x) bits_[m * Screen::width + static_cast<std::size_t>(x)] |= belowBits;
      firstColumn_[m] = 0;
      lastColumn_[m] = Screen::width - 1;
    } else if (firstColumn_[m] < 0) {
      firstColumn_[m] = lastColumn_[m] = Screen::width;  // the right margin alone
    }
  }
  const int s = layout_.scale;
  bool firstRegister = true;
  for (const std::uint8_t c : bandRegisters_) {
    if (!firstRegister) out_ += '$';
    firstRegister = false;
    out_ += '#';
    appendNumber(out_, c);
    std::uint8_t* bits = &bits_[static_cast<std::size_t>(c) * Screen::width];
    // A first column of Screen::width: the margin register drawing the right margin alone.
    const int first = firstColumn_[c], last = std::min<int>(lastColumn_[c], Screen::width - 1);
    if (first > 0) appendRun(out_, first * s, '?');
    int x = first;
    while (x <= last) {
      const std::uint8_t v = bits[x];
      int end = x + 1;
      while (end <= last && bits[end] == v) ++end;
      appendRun(out_, (end - x) * s, static_cast<char>('?' + v));
      for (int i = x; i < end; ++i) bits[i] = 0;
      x = end;
    }
    if (c == margin && rightMargin > 0) {
      appendRun(out_, (Screen::width - 1 - last) * s, '?');
      appendRun(out_, rightMargin, static_cast<char>('?' + bandBits));
    }
    firstColumn_[c] = -1;
    lastColumn_[c] = -1;
  }
  bandRegisters_.clear();
}

const std::string& SixelEncoder::encode(const Screen::Pixels& pixels, const Palette& palette) {
  out_.clear();
  if (last_.same(pixels, palette) && !full_) return out_;
  // In a synchronized update where the terminal has it, as every picture.
  beginImage(out_, full_, layout_.row, layout_.column);
  // Square pixels (9), unset pixels left alone (1), then the size.
  out_ += "\x1bP9;1;0q\"1;1;";
  appendNumber(out_, imageWidth_);
  out_ += ';';
  appendNumber(out_, imageHeight_);

  std::array<bool, 256> used{};
  for (const ColourIndex c : pixels) used[c] = true;
  auto colours = widenPalette(palette);
  int margin = -1;
  if (imageWidth_ > layout_.width || imageHeight_ > layout_.height) {
    bool defineBlack = false;
    margin = marginIndex(used, colours, defineBlack);
    used[static_cast<std::size_t>(margin)] = true;
    if (defineBlack) colours[static_cast<std::size_t>(margin)] = {0, 0, 0};
  }
  for (int i = 0; i < 256; ++i) {
    if (!used[static_cast<std::size_t>(i)]) continue;
    const Rgb8 c = colours[static_cast<std::size_t>(i)];
    out_ += '#';
    appendNumber(out_, i);
    out_ += ";2;";
    appendNumber(out_, sixelPercent(c.red));
    out_ += ';';
    appendNumber(out_, sixelPercent(c.green));
    out_ += ';';
    appendNumber(out_, sixelPercent(c.blue));
  }
  for (int y = 0; y < imageHeight_; y += 6) {
    if (y > 0) out_ += '-';
    encodeBand(pixels, y, margin);
  }
  out_ += "\x1b\\\x1b[?2026l";
  return out_;
}

}  // namespace firedemo::terminal
