#pragma once
// A small terminal for the tests: it applies the bytes the terminal display
// writes (cursor positioning and forward moves, colours, palette entries set,
// reset and asked for, the half block, the lower half block and the space)
// to a grid of cells and its palette, and records anything else it meets so
// a test can fail on it.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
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
  // The terminal's palette as 16-bit components (X11's scale), which the
  // display's OSC 4 and OSC 104 change; at first, and after a reset, each
  // entry is the terminal's own default (xterm's colours).
  using Colour16 = std::array<std::uint16_t, 3>;
  const Colour16& paletteEntry(int n) const { return palette_[static_cast<std::size_t>(n)]; }
  // Sets an entry as a colour scheme of the user's does, before the display runs.
  void setPaletteEntry(int n, Colour16 c) { palette_[static_cast<std::size_t>(n)] = c; }
  static Colour16 defaultEntry(int n) {
    // xterm's 16 colours, then its 6 x 6 x 6 cube and grey ramp.
    static constexpr std::uint8_t base[16][3] = {{0, 0, 0},     {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                                 {0, 0, 238},   {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                                 {127, 127, 127}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                                 {92, 92, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    const Rgb8 c = n < 16 ? Rgb8{base[n][0], base[n][1], base[n][2]} : terminal::xtermColour(n);
    return {static_cast<std::uint16_t>(c.red * 257), static_cast<std::uint16_t>(c.green * 257),
            static_cast<std::uint16_t>(c.blue * 257)};
  }
  int paletteResets() const { return paletteResets_; }
  int paletteQueries() const { return paletteQueries_; }
  long glyphsWritten() const { return glyphsWritten_; }
  long cursorMoves() const { return cursorMoves_; }
  long colourChanges() const { return colourChanges_; }
  // Sequences and characters the display is not expected to send.
  const std::string& unexpected() const { return unexpected_; }

 private:
  // OSC 4 ; n ; rgb:R/G/B (1 to 4 hexadecimal digits a component) sets a
  // palette entry, OSC 4 ; n ; ? asks for one (no answer here), OSC 104 ; n
  // resets one to the default, OSC 104 alone all of them; ended by ST or
  // BEL. More entries in one sequence are unexpected: many terminals take
  // only the first.
  std::size_t osc(std::string_view b, std::size_t i) {
    std::size_t end = i + 2;
    while (end < b.size() && b[end] != '\x07' && !(b[end] == '\x1b' && end + 1 < b.size() && b[end + 1] == '\\')) ++end;
    if (end >= b.size()) {
      unexpected_ += "unfinished OSC; ";
      return end;
    }
    const std::string_view text = b.substr(i + 2, end - i - 2);
    const std::size_t next = end + (b[end] == '\x07' ? 1 : 2);
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
      const std::size_t semicolon = text.find(';', at);
      fields.push_back(text.substr(at, semicolon - at));
      if (semicolon == std::string_view::npos) break;
      at = semicolon + 1;
    }
    const auto entry = [&](std::string_view field) {
      int n = -1;
      return std::sscanf(std::string(field).c_str(), "%d", &n) == 1 && n >= 0 && n <= 255 ? n : -1;
    };
    if (fields[0] == "104") {
      if (fields.size() == 1) {
        for (int n = 0; n < 256; ++n) palette_[static_cast<std::size_t>(n)] = defaultEntry(n);
        setByDisplay_.fill(false);
      } else if (const int n = entry(fields[1]); n >= 0 && fields.size() == 2) {
        palette_[static_cast<std::size_t>(n)] = defaultEntry(n);
        setByDisplay_[static_cast<std::size_t>(n)] = false;
      } else {
        unexpected_ += "palette reset; ";
      }
      ++paletteResets_;
      return next;
    }
    const int n = fields.size() == 3 && fields[0] == "4" ? entry(fields[1]) : -1;
    if (n < 0) {
      unexpected_ += "OSC " + std::string(text.substr(0, 20)) + "; ";
      return next;
    }
    if (fields[2] == "?") {
      ++paletteQueries_;
      return next;
    }
    if (const auto colour = parseColour(fields[2])) {
      palette_[static_cast<std::size_t>(n)] = *colour;
      setByDisplay_[static_cast<std::size_t>(n)] = true;
    } else {
      unexpected_ += "palette entry; ";
    }
    return next;
  }

  // rgb:R/G/B as X11 reads it: each component of 1 to 4 digits scaled to 16 bits.
  static std::optional<Colour16> parseColour(std::string_view text) {
    if (!text.starts_with("rgb:")) return std::nullopt;
    text.remove_prefix(4);
    Colour16 c{};
    for (int k = 0; k < 3; ++k) {
      const std::size_t slash = text.find('/');
      const std::string_view digits = text.substr(0, slash);
      if (digits.empty() || digits.size() > 4 || (k < 2) != (slash != std::string_view::npos)) return std::nullopt;
      unsigned long v = 0;
      for (const char d : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(d))) return std::nullopt;
        v = v * 16 + static_cast<unsigned long>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (d | 0x20) - 'a' + 10);
      }
      c[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(v * 65535 / ((1ul << (4 * digits.size())) - 1));
      text.remove_prefix(slash == std::string_view::npos ? text.size() : slash + 1);
    }
    return c;
  }

  std::size_t escape(std::string_view b, std::size_t i) {
    if (i + 1 < b.size() && b[i + 1] == ']') return osc(b, i);
    if (i + 1 < b.size() && b[i + 1] == '\\') return i + 2;  // ST with no string to end: nothing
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
        } else if (p[k + 1] == 5 && k + 2 < p.size() && p[k + 2] < 256 &&
                   (p[k + 2] >= 16 || setByDisplay_[static_cast<std::size_t>(p[k + 2])])) {
          // The entry as the palette holds it now (0-15, each terminal's own,
          // only once the display set them).
          const Colour16& e = palette_[static_cast<std::size_t>(p[k + 2])];
          c = {static_cast<std::uint8_t>(e[0] >> 8), static_cast<std::uint8_t>(e[1] >> 8),
               static_cast<std::uint8_t>(e[2] >> 8)};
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
  std::array<Colour16, 256> palette_ = [] {
    std::array<Colour16, 256> p{};
    for (int n = 0; n < 256; ++n) p[static_cast<std::size_t>(n)] = defaultEntry(n);
    return p;
  }();
  std::array<bool, 256> setByDisplay_{};
  int paletteResets_ = 0, paletteQueries_ = 0;
  long glyphsWritten_ = 0, cursorMoves_ = 0, colourChanges_ = 0;
  std::string unexpected_;
};

}  // namespace firedemo::testing
