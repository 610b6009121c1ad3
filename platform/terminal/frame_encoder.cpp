#include "platform/terminal/frame_encoder.hpp"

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

FrameEncoder::FrameEncoder(int columns, int rows, bool trueColour, CellShape shape)
    : trueColour_(trueColour),
      shape_(shape),
      layout_(layOutPicture(columns, rows, shape)),
      scaler_(layout_.width, layout_.height) {
  resize(columns, rows);
}

void FrameEncoder::resize(int columns, int rows) {
  layout_ = layOutPicture(columns, rows, shape_);
  scaler_ = PictureScaler(layout_.width, layout_.height);
  const auto cells = static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(layout_.cellRows());
  cells_.assign(cells, Cell{});
  shown_.assign(cells, Cell{});
  full_ = true;
}

FrameEncoder::Colour FrameEncoder::colourOf(Rgb8 c) {
  if (trueColour_) return (Colour{c.red} << 16) | (Colour{c.green} << 8) | c.blue;
  // Neighbouring pixels are often alike (black most of all): the last
  // colour's answer is kept.
  if (c != lastRgb_) {
    lastRgb_ = c;
    lastXterm_ = nearestXtermColour(c);
  }
  return lastXterm_;
}

void FrameEncoder::emitColours(bool foreground, Colour fg, bool background, Colour bg, std::string& out) const {
  // Built in place and appended once: this is the bulk of every frame.
  char sequence[48];
  char* p = sequence;
  *p++ = '\x1b';
  *p++ = '[';
  const auto colour = [&](char selector, Colour c) {
    *p++ = selector;
    *p++ = '8';
    *p++ = ';';
    if (trueColour_) {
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

void FrameEncoder::emitCell(Cell cell, State& s, std::string& out) const {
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
void FrameEncoder::moveTo(int row, int column, std::size_t cellIndex, std::string& out) {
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

const std::string& FrameEncoder::encode(const Screen::Pixels& pixels, const Palette& palette) {
  out_.clear();
  if (!layout_.empty()) {
    const std::vector<Rgb8>& picture = scaler_.scale(pixels, widenPalette(palette));
    const int w = layout_.width;
    for (int r = 0; r < layout_.cellRows(); ++r) {
      if (!scaler_.rowChanged(2 * r) && !scaler_.rowChanged(2 * r + 1)) continue;
      const Rgb8* upper = &picture[static_cast<std::size_t>(2 * r) * w];
      const Rgb8* lower = upper + w;
      Cell* cells = &cells_[static_cast<std::size_t>(r) * w];
      for (int x = 0; x < w; ++x) cells[x] = {colourOf(upper[x]), colourOf(lower[x])};
    }
  }
  if (full_) {
    drawWhole();
  } else {
    drawChanges();
  }
  return out_;
}

void FrameEncoder::drawWhole() {
  full_ = false;
  state_ = State{};
  out_ += beginUpdate;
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

void FrameEncoder::drawChanges() {
  bool any = false;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (cells_[i] == shown_[i]) continue;
    if (!any) {
      out_ += beginUpdate;
      any = true;
    }
    const int r = static_cast<int>(i / static_cast<std::size_t>(layout_.width));
    const int x = static_cast<int>(i % static_cast<std::size_t>(layout_.width));
    moveTo(layout_.top + r, layout_.left + x, i, out_);
    emitCell(cells_[i], state_, out_);
    shown_[i] = cells_[i];
  }
  if (any) out_ += endUpdate;
}

}  // namespace firedemo::terminal
