// One recorded demo frame shown still by the terminal display, as the
// program would show it, for screenshots of real terminals: the display
// chooses its picture as usual; the frame and what its half blocks show
// (the layout and colours it chose) are written beside, as PPM files, for
// comparison. The space bar or SIGTERM ends it.
//
//   still_picture DIR    writes DIR/frame.ppm (320 x 200), DIR/blocks.ppm
//                        (the half-block pixels), DIR/layout (columns rows
//                        left top width height), DIR/picture (kitty, sixel,
//                        palette or blocks), then DIR/shown once drawn

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "platform/posix/signals.hpp"
#include "platform/terminal/cell_layout.hpp"
#include "platform/terminal/half_block_encoder.hpp"
#include "platform/terminal/picture_modes.hpp"
#include "platform/terminal/terminal_display.hpp"
#include "tests/support/headless_demo.hpp"
#include "tests/platform/terminal/cell_grid.hpp"

using namespace firedemo;
using namespace firedemo::terminal;

namespace {

void writePpm(const std::string& path, int width, int height, const std::vector<Rgb8>& pixels) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 3));
}

// What the half blocks of `choice` show: the frame encoded as the display
// encodes it, applied to cells, each cell's upper and lower colour.
void writeBlocks(const std::string& dir, const TerminalChoice& choice, const Screen& screen) {
  HalfBlockEncoder encoder(choice.columns, choice.rows, choice.colours, choice.shape);
  testing::CellGrid grid(choice.columns, choice.rows);
  grid.apply(encoder.encode(screen.pixels(), screen.palette()));
  const CellLayout& layout = encoder.layout();
  std::vector<Rgb8> blocks;
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x) {
      const int row = layout.top + y / 2, column = layout.left + x;
      blocks.push_back(y % 2 == 0 ? grid.upper(row, column) : grid.lower(row, column));
    }
  }
  writePpm(dir + "/blocks.ppm", layout.width, layout.height, blocks);
  std::ofstream(dir + "/layout") << layout.columns << ' ' << layout.rows << ' ' << layout.left << ' ' << layout.top
                                 << ' ' << layout.width << ' ' << layout.height << '\n';
  const TerminalGraphics g = choice.graphics;
  std::ofstream(dir + "/picture") << pictureModeOf(g)->name << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: still_picture DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const posix::EndSignals endSignals{SIGTERM, SIGHUP};
  testing::HeadlessDemo demo(60);
  const Screen& screen = demo.screen();
  const auto colours = widenPalette(screen.palette());

  std::vector<Rgb8> frame;
  for (const ColourIndex c : screen.pixels()) frame.push_back(colours[c]);
  writePpm(dir + "/frame.ppm", Screen::width, Screen::height, frame);
  // The environment and FIREDEMO_TERMINAL_GRAPHICS as the program takes them.
  Environment environment = environmentOfThisProcess();
  const TerminalGraphics graphics =
      findPictureMode(environment.terminalGraphics.value_or("auto")).value_or(TerminalGraphics::automatic);
  TerminalChoice choice;
  // A terminal on a loaded machine may answer the graphics questions later
  // than the program waits; the picture to check here is the one the
  // answers choose, so this waits longer (the wait itself is a unit test's).
  auto display = makeTerminalDisplay({.readKeys = true,
                                      .inputFd = 0,
                                      .outputFd = 1,
                                      .environment = environment,
                                      .graphics = graphics,
                                      .replyWait = std::chrono::milliseconds(5000),
                                      .choice = &choice});
  std::string why;
  if (!display->openMode(why)) {
    std::fprintf(stderr, "still_picture: %s\n", why.c_str());
    return 1;
  }
  bool shown = false;
  bool space = false;
  KeystrokeQueue keys;
  while (!space && posix::EndSignals::received() == 0) {
    display->present(screen);
    if (!shown) {
      writeBlocks(dir, choice, screen);
      std::ofstream(dir + "/shown") << "shown\n";
      shown = true;
    }
    display->collectKeys(keys);
    while (const auto k = keys.pop()) space = space || k->code == ' ';
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  display->restore();
  return 0;
}
