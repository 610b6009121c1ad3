#include "platform/terminal/cell_layout.hpp"

#include <algorithm>

namespace firedemo::terminal {

CellLayout layOutPicture(int columns, int rows) {
  CellLayout l;
  l.columns = std::max(columns, 0);
  l.rows = std::max(rows, 0);
  // Width : height = 4 : 3 with height = 2 pixels a row: width <= 8 rows / 3.
  l.width = std::min({l.columns, 8 * std::min(l.rows, maxPictureCellRows) / 3, maxPictureWidth});
  const int cellRows = std::min(l.rows, (3 * l.width + 4) / 8);  // 3 width / 4 pixels, rounded, in cells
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
