#include "platform/terminal/half_block_encoder.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/terminal/xterm_colours.hpp"

namespace firedemo::terminal {
namespace {

constexpr std::string_view beginUpdate = "\x1b[?2026h";
constexpr std::string_view endUpdate = "\x1b[?2026l";
constexpr std::string_view upperHalf = "\xe2\x96\x80";  // U+2580
// Unchanged cells up to this many are rewritten rather than jumped over when
// that is shorter than the cursor move.
constexpr int maxRewrittenGap = 4;

// Writes 0-255 in decimal at p; returns the end.
char* putByte(char* p, unsigned v) {
  if (v >= 100) *p++ = static_cast<char>('0' + v / 100);
  if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

}  // namespace

HalfBlockEncoder::HalfBlockEncoder(int columns, int rows, CellColours colours, CellShape shape)
    : colours_(colours),
      shape_(shape),
      layout_(layOutPicture(columns, rows, shape)),
      scaler_(layout_.width, layout_.height) {
  if (colours_ == CellColours::xterm) lastXterm_ = nearestXtermColour(lastRgb_);
  resize(columns, rows);
}

void HalfBlockEncoder::resize(int columns, int rows) {
  layout_ = layOutPicture(columns, rows, shape_);
  scaler_ = PictureScaler(layout_.width, layout_.height);
  const auto cells = static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(layout_.cellRows());
  cells_.assign(cells, Cell{});
  shown_.assign(cells, Cell{});
  full_ = true;
  paletteSent_ = false;  // sent again with the whole frame, as cheap as it is safe
}

HalfBlockEncoder::Colour HalfBlockEncoder::colourOf(Rgb8 c) {
  if (colours_ == CellColours::trueColour) return (Colour{c.red} << 16) | (Colour{c.green} << 8) | c.blue;
  if (colours_ == CellColours::palette) {
    if (c != lastRgb_) {
      lastRgb_ = c;
      lastXterm_ = nearestEntry(c);
    }
    return lastXterm_;
  }
  // Neighbouring pixels are often alike (black most of all): the last
  // colour's answer is kept.
  if (c != lastRgb_) {
    lastRgb_ = c;
    lastXterm_ = nearestXtermColour(c);
  }
  return lastXterm_;
}

// The palette entry nearest to `c` by the weighted distance the xterm
// colours use; a screen colour finds itself. Kept in a small table that a
// palette change empties.
HalfBlockEncoder::Colour HalfBlockEncoder::nearestEntry(Rgb8 c) {
  constexpr int tableBits = 14;
  if (nearest_.empty()) nearest_.assign(std::size_t{1} << tableBits, Nearest{{0, 0, 0}, 0, false});
  const std::uint32_t key = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
  Nearest& n = nearest_[(key * 2654435761u) >> (32 - tableBits)];
  if (n.known && n.colour == c) return n.entry;
  std::uint8_t best = distinct_.front().entry;
  int bestDistance = xtermColourDistance(c, distinct_.front().colour);
  for (std::size_t i = 1; i < distinct_.size() && bestDistance > 0; ++i) {
    const int d = xtermColourDistance(c, distinct_[i].colour);
    if (d < bestDistance) {
      best = distinct_[i].entry;
      bestDistance = d;
    }
  }
  n = {c, best, true};
  return best;
}

// The palette mode: the entries that differ from what the terminal has, as
// OSC 4 (all of them the first time), for the next frame to begin with; a
// change of the entry nearest black redraws the margins. One entry a
// sequence: terminals read only the first few of a longer list.
void HalfBlockEncoder::sendPalette(const std::array<Rgb8, 256>& colours) {
  paletteChanges_.clear();
  if (paletteSent_ && colours == sentPalette_) return;
  static constexpr char hex[] = "0123456789abcdef";
  for (int i = 0; i < 256; ++i) {
    const Rgb8 c = colours[static_cast<std::size_t>(i)];
    if (paletteSent_ && c == sentPalette_[static_cast<std::size_t>(i)]) continue;
    paletteChanges_ += "\x1b]4;";
    appendNumber(paletteChanges_, i);
    paletteChanges_ += ";rgb:";
    for (const std::uint8_t v : {c.red, c.green, c.blue}) {
      paletteChanges_ += hex[v >> 4];
      paletteChanges_ += hex[v & 15];
      paletteChanges_ += '/';
    }
    paletteChanges_.back() = '\x1b';
    paletteChanges_ += '\\';
  }
  sentPalette_ = colours;
  paletteSent_ = true;
  // The colours to search, each once (at its first entry): palettes repeat colours.
  distinct_.clear();
  for (int i = 0; i < 256; ++i) {
    const Rgb8 c = colours[static_cast<std::size_t>(i)];
    if (std::none_of(distinct_.begin(), distinct_.end(), [&](const Nearest& d) { return d.colour == c; })) {
      distinct_.push_back({c, static_cast<std::uint8_t>(i), true});
    }
  }
  nearest_.clear();
  lastRgb_ = Rgb8{0, 0, 0};
  lastXterm_ = nearestEntry(lastRgb_);
  if (lastXterm_ != black_) full_ = true;
  black_ = lastXterm_;
  // Cells keep their entries, which the terminal shows in the new colours;
  // the scaler gives every row again, so mixed colours are matched again.
}

void HalfBlockEncoder::emitColours(bool foreground, Colour fg, bool background, Colour bg, std::string& out) const {
  // Built in place and appended once: this is the bulk of every frame.
  char sequence[48];
  char* p = sequence;
  *p++ = '\x1b';
  *p++ = '[';
  const auto colour = [&](char selector, Colour c) {
    *p++ = selector;
    *p++ = '8';
    *p++ = ';';
    if (colours_ == CellColours::trueColour) {
      *p++ = '2';
      *p++ = ';';
      p = putByte(p, c >> 16);
      *p++ = ';';
      p = putByte(p, (c >> 8) & 0xFF);
      *p++ = ';';
      p = putByte(p, c & 0xFF);
    } else {
      *p++ = '5';
      *p++ = ';';
      p = putByte(p, c);
    }
  };
  if (foreground) colour('3', fg);
  if (foreground && background) *p++ = ';';
  if (background) colour('4', bg);
  *p++ = 'm';
  out.append(sequence, p);
}

void HalfBlockEncoder::emitCell(Cell cell, State& s, std::string& out) const {
  const auto fgIs = [&](Colour c) { return s.foregroundKnown && s.foreground == c; };
  const auto bgIs = [&](Colour c) { return s.backgroundKnown && s.background == c; };
  if (cell.upper == cell.lower) {
    // A space on the colour: covers the cell exactly in every terminal,
    // where a block glyph drawn from a font may leave seams.
    if (!bgIs(cell.upper)) {
      emitColours(false, 0, true, cell.upper, out);
      s.background = cell.upper;
      s.backgroundKnown = true;
    }
    out += ' ';
  } else {
    // The upper half block, foreground above and background below. The
    // lower half block would save a colour now and then (about 1 % of the
    // bytes in 24-bit colour), but where a font draws it (xterm with DejaVu
    // Sans Mono) its foot falls short of the cell's bottom: a seam.
    const bool fgOk = fgIs(cell.upper), bgOk = bgIs(cell.lower);
    if (!fgOk || !bgOk) emitColours(!fgOk, cell.upper, !bgOk, cell.lower, out);
    s.foreground = cell.upper;
    s.background = cell.lower;
    s.foregroundKnown = s.backgroundKnown = true;
    out += upperHalf;
  }
  ++s.column;
}

// Moves the cursor to (row, column), 0-based, for the picture cell at
// cellIndex: rewrites a short run of unchanged cells when that is shorter
// than the cursor movement.
void HalfBlockEncoder::moveTo(int row, int column, std::size_t cellIndex, std::string& out) {
  State& s = state_;
  if (s.row == row && s.column == column) return;
  if (s.row == row && s.column >= 0 && s.column < column) {
    const int gap = column - s.column;
    const std::size_t jumpCost = gap == 1 ? 3 : 3 + (gap < 10 ? 1 : gap < 100 ? 2 : 3);
    if (gap <= maxRewrittenGap) {
      scratch_.clear();
      State trial = s;
      for (int i = gap; i > 0; --i) emitCell(shown_[cellIndex - static_cast<std::size_t>(i)], trial, scratch_);
      if (scratch_.size() <= jumpCost) {
        out += scratch_;
        s = trial;
        return;
      }
    }
    out += "\x1b[";
    if (gap > 1) appendNumber(out, gap);
    out += 'C';
    s.column = column;
    return;
  }
  out += "\x1b[";
  appendNumber(out, row + 1);
  if (column > 0) {
    out += ';';
    appendNumber(out, column + 1);
  }
  out += 'H';
  s.row = row;
  s.column = column;
}

const std::string& HalfBlockEncoder::encode(const Screen::Pixels& pixels, const Palette& palette) {
  out_.clear();
  const std::array<Rgb8, 256> colours = widenPalette(palette);
  if (colours_ == CellColours::palette) sendPalette(colours);
  if (!layout_.empty()) {
    const std::vector<Rgb8>& picture = scaler_.scale(pixels, colours);
    const int w = layout_.width;
    for (int r = 0; r < layout_.cellRows(); ++r) {
      if (!scaler_.rowChanged(2 * r) && !scaler_.rowChanged(2 * r + 1)) continue;
      const Rgb8* upper = &picture[static_cast<std::size_t>(2 * r) * w];
      const Rgb8* lower = upper + w;
      Cell* cells = &cells_[static_cast<std::size_t>(r) * w];
      for (int x = 0; x < w; ++x) cells[x] = {colourOf(upper[x]), colourOf(lower[x])};
    }
  }
  if (selfContained_) state_ = State{};
  if (full_) {
    drawWhole();
  } else {
    drawChanges();
  }
  return out_;
}

void HalfBlockEncoder::drawWhole() {
  full_ = false;
  state_ = State{};
  out_ += beginUpdate;
  out_ += paletteChanges_;
  out_ += "\x1b[0m";  // no bold, underline or other attribute left from before
  const Colour black = colourOf({0, 0, 0});
  if (layout_.columns > maxPictureWidth || layout_.rows > maxPictureCellRows) {
    // Larger than the largest picture: the margins, which could be any
    // size, are erased in black with one sequence (the erased cells take
    // the background colour) and only the picture's cells are written.
    emitColours(false, 0, true, black, out_);
    state_.background = black;
    state_.backgroundKnown = true;
    out_ += "\x1b[2J";
    for (int r = 0; r < layout_.cellRows(); ++r) {
      moveTo(layout_.top + r, layout_.left, 0, out_);
      for (int x = 0; x < layout_.width; ++x) emitCell(cells_[static_cast<std::size_t>(r) * layout_.width + x], state_, out_);
    }
    shown_ = cells_;
    out_ += endUpdate;
    return;
  }
  for (int row = 0; row < layout_.rows; ++row) {
    moveTo(row, 0, 0, out_);
    const int r = row - layout_.top;
    const bool pictureRow = r >= 0 && r < layout_.cellRows();
    for (int column = 0; column < layout_.columns; ++column) {
      const int x = column - layout_.left;
      const bool inPicture = pictureRow && x >= 0 && x < layout_.width;
      emitCell(inPicture ? cells_[static_cast<std::size_t>(r) * layout_.width + x] : Cell{black, black}, state_, out_);
    }
  }
  shown_ = cells_;
  out_ += endUpdate;
}

void HalfBlockEncoder::drawChanges() {
  bool any = false;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (cells_[i] == shown_[i]) continue;
    if (!any) {
      out_ += beginUpdate;
      out_ += paletteChanges_;
      any = true;
    }
    const int r = static_cast<int>(i / static_cast<std::size_t>(layout_.width));
    const int x = static_cast<int>(i % static_cast<std::size_t>(layout_.width));
    moveTo(layout_.top + r, layout_.left + x, i, out_);
    emitCell(cells_[i], state_, out_);
    shown_[i] = cells_[i];
  }
  if (!any && !paletteChanges_.empty()) {  // only colours changed, in cells that keep their entries
    out_ += beginUpdate;
    out_ += paletteChanges_;
    any = true;
  }
  if (any) out_ += endUpdate;
}

}  // namespace firedemo::terminal
