#pragma once
// Where the 320 x 200 screen goes in a terminal of character cells. Each cell
// shows two pixels, one above the other; the picture's cells are counted so
// that it is 4:3 for the cell's shape, as the screen is on a VGA monitor.

namespace firedemo::terminal {

// A cell's shape: its width and height in any one unit (pixels, or a text
// area's pixels times the other axis's cells), as only their ratio counts.
struct CellShape {
  long long width = 1, height = 2;
  friend bool operator==(const CellShape&, const CellShape&) = default;
};

// Without a reported shape, or with one no font has: cells twice as tall
// as wide, what most fonts come close to.
inline constexpr CellShape usualCellShape{1, 2};
// A shape is believed when its height is 1.25 to 4 times its width.
CellShape plausibleCellShape(CellShape reported);

struct CellLayout {
  int columns = 0, rows = 0;  // the terminal, in cells
  int left = 0, top = 0;      // the picture's first cell, 0-based
  int width = 0;              // the picture in pixels: width cells wide,
  int height = 0;             // height / 2 cells tall (height is even)

  int cellRows() const { return height / 2; }
  bool empty() const { return width == 0 || height == 0; }
  friend bool operator==(const CellLayout&, const CellLayout&) = default;
};

// The largest picture drawn: four times the screen across, 1280 x 960
// pixels in 1280 x 480 cells, whatever size the terminal reports, so the
// memory and the bytes of a frame stay bounded.
inline constexpr int maxPictureWidth = 1280;
inline constexpr int maxPictureCellRows = 480;

// The largest 4:3 picture the terminal holds in cells of `shape` (as
// plausibleCellShape takes it), up to the largest drawn, centred (an odd
// margin puts the extra cell on the right or below). Empty when the
// terminal has no cells.
CellLayout layOutPicture(int columns, int rows, CellShape shape = usualCellShape);

}  // namespace firedemo::terminal
