#include "platform/terminal/cell_layout.hpp"

#include <algorithm>

namespace firedemo::terminal {

CellShape plausibleCellShape(CellShape reported) {
  const long long w = reported.width, h = reported.height;
  // 4 h >= 5 w and h <= 4 w, in 64 bits: no more than 2^40 each.
  constexpr long long largest = 1LL << 40;
  if (w <= 0 || h <= 0 || w > largest || h > largest || 4 * h < 5 * w || h > 4 * w) return usualCellShape;
  return reported;
}

CellLayout layOutPicture(int columns, int rows, CellShape shape) {
  const auto [w, h] = plausibleCellShape(shape);
  CellLayout l;
  l.columns = std::max(columns, 0);
  l.rows = std::max(rows, 0);
  // Width w : height h = 4 : 3 for width cells of w and cell rows of h:
  // width <= 4 rows h / (3 w), and cell rows = 3 width w / (4 h), rounded.
  const long long widest = 4 * std::min(l.rows, maxPictureCellRows) * h / (3 * w);
  l.width = static_cast<int>(std::min<long long>({l.columns, widest, maxPictureWidth}));
  const int cellRows = static_cast<int>(
      std::min<long long>({l.rows, maxPictureCellRows, (6 * l.width * w + 4 * h) / (8 * h)}));
  if (l.width == 0 || cellRows == 0) {
    l.width = 0;
    return l;
  }
  l.height = 2 * cellRows;
  l.left = (l.columns - l.width) / 2;
  l.top = (l.rows - cellRows) / 2;
  return l;
}

}  // namespace firedemo::terminal
