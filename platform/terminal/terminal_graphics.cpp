/*
 * Turns the terminal's replies, its environment variables and the window size into choices: which
 * picture is drawn, in which colours, and where an image sits. The functions keep no state apart
 * from one query string built on first use, so the same arguments give the same result. The
 * display checks for a multiplexer before it sends queries, picks the picture and colours from the
 * replies, then works out the cell's size and shape, and does that last step again after a resize.
 */
#include "platform/terminal/terminal_graphics.hpp"

#include <algorithm>
#include <string_view>

#include "platform/terminal/terminal_modes.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::terminal {

bool insideMultiplexer(const char* tmux, const char* sty, const char* term) {
  // A variable that is set but empty counts as unset.
  if ((tmux != nullptr && *tmux != '\0') || (sty != nullptr && *sty != '\0')) return true;
  // A string_view must not be built from a null pointer, so an unset TERM becomes empty text,
  // which matches neither prefix.
  const std::string_view t = term != nullptr ? term : "";
  return t.starts_with("screen") || t.starts_with("tmux");
}

std::string whyNotDrawnOn(const char* term) {
  if (term == nullptr || *term == '\0') return "TERM is not set, so the terminal's escape sequences are unknown";
  if (std::string_view(term) == "dumb") return "TERM=dumb: the terminal takes no escape sequences";
  return {};
}

const std::string& paletteQueries() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::string queries = [] {
    std::string q;
    for (int i = 0; i < 256; ++i) q.append("\x1b]4;").append(std::to_string(i)).append(";?\x07");
    return q.append("\x1b[c");
  }();
  return queries;
}

TerminalGraphics chooseGraphics(TerminalGraphics requested, const TerminalReplies& replies) {
  if (requested != TerminalGraphics::automatic) return requested;
  // The table's order is the preference: a terminal that answers for several modes gets the
  // earliest.
  for (const PictureMode& mode : pictureModes())
    if (mode.answered(replies)) return mode.graphics;
  return TerminalGraphics::halfBlocks;
}

bool chooseTrueColour(const char* colorterm, const TerminalReplies& replies) {
  return supportsTrueColour(colorterm) || replies.trueColour;
}

std::string describeReplies(const TerminalReplies& r) {
  std::string out;
  const auto add = [&](const std::string& part) { out.append(out.empty() ? "" : ", ").append(part); };
  const auto size = [](int w, int h) { return std::to_string(w) + " x " + std::to_string(h); };
  if (r.imageReply) add(r.imageOk ? "image query answered OK" : "image query refused");
  if (r.textWidth > 0) add("text area " + size(r.textWidth, r.textHeight));
  if (r.cellWidth > 0) add("cell " + size(r.cellWidth, r.cellHeight));
  if (r.sixelWidth > 0) add("largest sixel image " + size(r.sixelWidth, r.sixelHeight));
  if (r.colourReply) add(r.trueColour ? "24-bit colour read back" : "24-bit colour not read back");
  if (r.paletteReply) {
    const auto n = std::count_if(r.palette.begin(), r.palette.end(), [](const ReportedColour& c) { return c.reported; });
    add(std::to_string(n) + (n == 1 ? " palette entry" : " palette entries") + " read back");
  }
  if (r.attributes) add(r.sixel ? "device attributes with sixel" : "device attributes");
  return out.empty() ? "nothing" : out;
}

CellPixels cellPixelsOf(const TerminalReplies& replies, int columns, int rows, int windowWidth, int windowHeight) {
  if (replies.cellWidth > 0 && replies.cellHeight > 0) return {replies.cellWidth, replies.cellHeight};
  if (columns <= 0 || rows <= 0) return fallbackCellPixels;
  // A cell of a believable size over the cells, else none.
  const auto over = [&](int width, int height, CellPixels& cell) {
    // Under one pixel per cell the division would give 0; this also rejects a window size of 0,
    // meaning unset.
    if (width < columns || height < rows) return false;
    cell = {width / columns, height / rows};
    return cell.width <= maxReportedCellPixels && cell.height <= maxReportedCellPixels;
  };
  CellPixels cell;
  // A failed attempt may leave its size in `cell`, but the second overwrites it or the fallback is
  // returned instead.
  if (over(windowWidth, windowHeight, cell) || over(replies.textWidth, replies.textHeight, cell)) return cell;
  return fallbackCellPixels;
}

CellShape cellShapeOf(const TerminalReplies& replies, int columns, int rows, int windowWidth, int windowHeight) {
  if (replies.cellWidth > 0 && replies.cellHeight > 0) return {replies.cellWidth, replies.cellHeight};
  if (columns <= 0 || rows <= 0) return usualCellShape;
  // Width / columns to height / rows, both multiplied by columns * rows: 1000 x 600 over 80 x 24
  // gives 24000 to 48000, exactly 1 to 2, where whole pixels would give 12 to 25.
  const auto over = [&](long long width, long long height) { return CellShape{width * rows, height * columns}; };
  if (windowWidth >= columns && windowHeight >= rows) return over(windowWidth, windowHeight);
  if (replies.textWidth >= columns && replies.textHeight >= rows) return over(replies.textWidth, replies.textHeight);
  return usualCellShape;
}

// Example: 100 x 40 cells of 8 x 16, cell-aligned, leave 800 x 624 pixels, so scale 2 and 640 x
// 480. The margins are 80 and 72: column 10, and row 4 with 8 pixels over, which rounds to row 5.
ImageLayout layOutImage(int columns, int rows, CellPixels cell, int maxWidth, int maxHeight, bool cellAligned,
                        int maxScale) {
  ImageLayout l;
  if (columns <= 0 || rows <= 0 || cell.width <= 0 || cell.height <= 0) return l;
  // In 64 bits: a terminal may report any cell size.
  const long long areaWidth = static_cast<long long>(columns) * cell.width;
  const long long areaHeight = static_cast<long long>(cellAligned ? rows - 1 : rows) * cell.height;
  long long fitWidth = areaWidth, fitHeight = areaHeight;
  if (maxWidth > 0) fitWidth = std::min<long long>(fitWidth, maxWidth);
  if (maxHeight > 0) fitHeight = std::min<long long>(fitHeight, maxHeight);
  l.scale = static_cast<int>(std::min({fitWidth / Screen::width, fitHeight / Screen::aspectHeight,
                                       static_cast<long long>(maxImageScale)}));
  if (maxScale > 0) l.scale = std::min(l.scale, maxScale);
  // Width and height are still 0 here, so a layout without room is zero throughout.
  if (l.scale <= 0) {
    l.scale = 0;
    return l;
  }
  l.width = Screen::width * l.scale;
  l.height = Screen::aspectHeight * l.scale;
  // Centred in the whole area, not the bounded one: the maximum sizes limit the scale but do not
  // shift the image.
  const long long left = (areaWidth - l.width) / 2;
  const long long top = (areaHeight - l.height) / 2;
  l.column = static_cast<int>(left / cell.width);
  l.row = static_cast<int>(top / cell.height);
  if (cellAligned) {
    // To the nearest cell, where the image still fits: the margins differ
    // by at most a cell (and the row kept free).
    if ((left % cell.width) * 2 >= cell.width && (l.column + 1LL) * cell.width + l.width <= areaWidth) ++l.column;
    if ((top % cell.height) * 2 >= cell.height && (l.row + 1LL) * cell.height + l.height <= areaHeight) ++l.row;
  } else {
    l.offsetX = static_cast<int>(left % cell.width);
    l.offsetY = static_cast<int>(top % cell.height);
  }
  return l;
}

}  // namespace firedemo::terminal
