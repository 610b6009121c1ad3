#pragma once
// A small terminal for the tests: it applies the bytes the terminal display
// writes (cursor positioning and forward moves, colours, palette entries set
// and reset, the half block, the lower half block and the space) to a grid
// of cells, and records anything else it meets so a test can fail on it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/xterm_colours.hpp"
#include "services/screen/palette.hpp"

namespace firedemo::testing {

struct GridCell {
  std::uint32_t glyph = ' ';  // code point
  Rgb8 fg{229, 229, 229}, bg{0, 0, 0};
};

class CellGrid {
 public:
  CellGrid(int columns, int rows) : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  void apply(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = escape(bytes, i);
      } else if (b == 0x18) {  // CAN: nothing to cancel here
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        unexpected_ += "control " + std::to_string(b) + "; ";
        ++i;
      } else {
        i = character(bytes, i);
      }
    }
  }

  const GridCell& at(int row, int column) const { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }
  // The two pixels a cell shows, as a person sees them.
  Rgb8 upper(int row, int column) const {
    const GridCell& c = at(row, column);
    return c.glyph == ' ' || c.glyph == 0x2584 ? c.bg : c.fg;
  }
  Rgb8 lower(int row, int column) const {
    const GridCell& c = at(row, column);
    return c.glyph == 0x2580 || c.glyph == ' ' ? c.bg : c.fg;
  }

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorHidden() const { return cursorHidden_; }
  bool synchronized() const { return synchronized_; }
  bool alternateScreen() const { return alternateScreen_; }
  // Whether an entry of the palette was set, and not reset since.
  bool paletteChanged() const { return std::find(paletteSet_.begin(), paletteSet_.end(), true) != paletteSet_.end(); }
  int paletteResets() const { return paletteResets_; }
  long glyphsWritten() const { return glyphsWritten_; }
  long cursorMoves() const { return cursorMoves_; }
  long colourChanges() const { return colourChanges_; }
  // Sequences and characters the display is not expected to send.
  const std::string& unexpected() const { return unexpected_; }

 private:
  // OSC 4 ; n ; rgb:rr/gg/bb sets a palette entry, OSC 104 resets them all;
  // ended by ST or BEL. More entries in one sequence are unexpected: many
  // terminals take only the first.
  std::size_t osc(std::string_view b, std::size_t i) {
    std::size_t end = i + 2;
    while (end < b.size() && b[end] != '\x07' && !(b[end] == '\x1b' && end + 1 < b.size() && b[end + 1] == '\\')) ++end;
    if (end >= b.size()) {
      unexpected_ += "unfinished OSC; ";
      return end;
    }
    const std::string_view text = b.substr(i + 2, end - i - 2);
    const std::size_t next = end + (b[end] == '\x07' ? 1 : 2);
    if (text == "104") {
      paletteSet_.assign(256, false);
      ++paletteResets_;
      return next;
    }
    if (!text.starts_with("4;")) {
      unexpected_ += "OSC " + std::string(text.substr(0, 10)) + "; ";
      return next;
    }
    std::size_t at = 2;
    while (at < text.size()) {
      const std::size_t semicolon = text.find(';', at);
      const std::size_t colourEnd = semicolon == std::string_view::npos ? text.size() : text.find(';', semicolon + 1);
      const std::string_view entry = text.substr(at, semicolon - at);
      const std::string_view colour = text.substr(semicolon + 1, std::min(colourEnd, text.size()) - semicolon - 1);
      unsigned r = 0, g = 0, bl = 0;
      int n = -1;
      if (semicolon == std::string_view::npos ||
          std::sscanf(std::string(entry).c_str(), "%d", &n) != 1 || n < 0 || n > 255 ||
          std::sscanf(std::string(colour).c_str(), "rgb:%2x/%2x/%2x", &r, &g, &bl) != 3 || colour.size() != 12) {
        unexpected_ += "palette entry; ";
        return next;
      }
      palette_[static_cast<std::size_t>(n)] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                               static_cast<std::uint8_t>(bl)};
      paletteSet_[static_cast<std::size_t>(n)] = true;
      at = colourEnd == std::string_view::npos ? text.size() : colourEnd + 1;
      if (at < text.size()) unexpected_ += "palette entries in one sequence; ";
    }
    return next;
  }

  std::size_t escape(std::string_view b, std::size_t i) {
    if (i + 1 < b.size() && b[i + 1] == ']') return osc(b, i);
    if (i + 1 >= b.size() || b[i + 1] != '[') {
      unexpected_ += "escape; ";
      return i + 1;
    }
    std::size_t j = i + 2;
    std::string params;
    while (j < b.size() && (b[j] == ';' || b[j] == '?' || (b[j] >= '0' && b[j] <= '9'))) params += b[j++];
    if (j >= b.size()) {
      unexpected_ += "unfinished sequence; ";
      return j;
    }
    const char final = b[j];
    const auto numbers = split(params);
    const auto number = [&](std::size_t k, int fallback) {
      return k < numbers.size() && numbers[k] > 0 ? numbers[k] : fallback;
    };
    if (final == 'H') {
      row_ = number(0, 1) - 1;
      column_ = number(1, 1) - 1;
      wrapPending_ = false;
      ++cursorMoves_;
    } else if (final == 'C') {
      column_ = std::min(columns_ - 1, column_ + number(0, 1));
      wrapPending_ = false;
      ++cursorMoves_;
    } else if (final == 'm') {
      sgr(numbers);
      ++colourChanges_;
    } else if (params == "?2026" && (final == 'h' || final == 'l')) {
      synchronized_ = final == 'h';
    } else if (params == "?25" && (final == 'h' || final == 'l')) {
      cursorHidden_ = final == 'l';
    } else if (params == "?1049" && (final == 'h' || final == 'l')) {
      alternateScreen_ = final == 'h';
    } else if (params == "2" && final == 'J') {
      for (GridCell& c : cells_) c = GridCell{' ', fg_, bg_};
    } else {
      unexpected_ += "CSI " + params + final + "; ";
    }
    return j + 1;
  }

  static std::vector<int> split(const std::string& params) {
    std::vector<int> out;
    int current = 0;
    bool any = false;
    for (const char c : params) {
      if (c == ';') {
        out.push_back(current);
        current = 0;
        any = false;
      } else if (c != '?') {
        current = current * 10 + (c - '0');
        any = true;
      }
    }
    if (any || !out.empty()) out.push_back(current);
    return out;
  }

  void sgr(const std::vector<int>& p) {
    if (p.empty()) {
      reset();
      return;
    }
    for (std::size_t k = 0; k < p.size(); ++k) {
      if (p[k] == 0) {
        reset();
      } else if ((p[k] == 38 || p[k] == 48) && k + 1 < p.size()) {
        Rgb8& target = p[k] == 38 ? fg_ : bg_;
        Rgb8 c{};
        if (p[k + 1] == 2 && k + 4 < p.size()) {
          c = {static_cast<std::uint8_t>(p[k + 2]), static_cast<std::uint8_t>(p[k + 3]),
               static_cast<std::uint8_t>(p[k + 4])};
          k += 4;
        } else if (p[k + 1] == 5 && k + 2 < p.size() && p[k + 2] < 256 && paletteSet_[static_cast<std::size_t>(p[k + 2])]) {
          c = palette_[static_cast<std::size_t>(p[k + 2])];
          k += 2;
        } else if (p[k + 1] == 5 && k + 2 < p.size() && p[k + 2] >= 16 && p[k + 2] < 256) {
          c = terminal::xtermColour(p[k + 2]);
          k += 2;
        } else {
          unexpected_ += "colour form; ";
          return;
        }
        target = c;
      } else {
        unexpected_ += "SGR " + std::to_string(p[k]) + "; ";
      }
    }
  }

  void reset() {
    fg_ = GridCell{}.fg;
    bg_ = GridCell{}.bg;
  }

  std::size_t character(std::string_view b, std::size_t i) {
    const auto lead = static_cast<unsigned char>(b[i]);
    std::uint32_t cp = lead;
    std::size_t len = 1;
    if (lead >= 0xE0 && lead < 0xF0 && i + 2 < b.size()) {
      cp = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(b[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(b[i + 2]) & 0x3Fu);
      len = 3;
    } else if (lead >= 0x80) {
      unexpected_ += "byte " + std::to_string(lead) + "; ";
      return i + 1;
    }
    if (cp != ' ' && cp != 0x2580 && cp != 0x2584) unexpected_ += "glyph " + std::to_string(cp) + "; ";
    if (wrapPending_) {  // autowrap: the next character goes to the next line
      column_ = 0;
      row_ = std::min(rows_ - 1, row_ + 1);
      wrapPending_ = false;
    }
    if (row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_) {
      cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = GridCell{cp, fg_, bg_};
    } else {
      unexpected_ += "outside the grid; ";
    }
    ++glyphsWritten_;
    if (column_ == columns_ - 1) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
    return i + len;
  }

  int columns_, rows_;
  std::vector<GridCell> cells_;
  int row_ = 0, column_ = 0;
  bool wrapPending_ = false;
  Rgb8 fg_ = GridCell{}.fg, bg_ = GridCell{}.bg;
  bool cursorHidden_ = false, synchronized_ = false, alternateScreen_ = false;
  std::vector<Rgb8> palette_ = std::vector<Rgb8>(256);
  std::vector<bool> paletteSet_ = std::vector<bool>(256, false);
  int paletteResets_ = 0;
  long glyphsWritten_ = 0, cursorMoves_ = 0, colourChanges_ = 0;
  std::string unexpected_;
};

}  // namespace firedemo::testing
