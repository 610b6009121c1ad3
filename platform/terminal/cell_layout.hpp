#pragma once
// Where the 320 x 200 screen goes in a terminal of character cells. Each cell
// shows two pixels, one above the other; a cell is about twice as tall as it
// is wide, so those pixels are square, and the picture is 4:3 in them, as the
// screen is on a VGA monitor.

namespace firedemo::terminal {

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

// The largest 4:3 picture the terminal holds, up to the largest drawn,
// centred (an odd margin puts the extra cell on the right or below). Empty
// when the terminal has no cells.
CellLayout layOutPicture(int columns, int rows);

}  // namespace firedemo::terminal
