// The text services on arbitrary cursor positions, colours and texts, each
// call compared with a plain model of the rules: every call either has the
// defined result (pixels, cursor, colour) or is refused with run-time error 5
// and changes nothing; nothing outside the pixels of the cells touched (and
// the scroll) ever changes.
//
// Input: the seed of the starting picture, then calls: an operation byte,
// then its arguments (setCursor: two 16-bit values; setTextColour: one;
// printLine: a length byte, two more length bytes when it is 255, then the
// text).

#include <algorithm>
#include <array>
#include <vector>

#include "platform/headless/headless_display.hpp"
#include "services/runtime/run_time_error.hpp"
#include "services/screen/palette.hpp"
#include "services/text/text.hpp"
#include "tests/fuzz/fuzz_input.hpp"

namespace firedemo::fuzz {
namespace {

constexpr int W = 320, H = 200;

// The screen as the rules describe it, written plainly.
struct Model {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(W * H);
  int row = 1, column = 1;
  int colour = 15;

  std::uint8_t& at(int x, int y) {
    require(x >= 0 && x < W && y >= 0 && y < H, "the model drew off the screen");
    return pixels[static_cast<std::size_t>(y) * W + x];
  }

  void endLine() {
    column = 1;
    if (row <= 23) {
      ++row;
      return;
    }
    // Pixel rows 8-191 up to 0-183, then 184-191 black; 192-199 stay.
    std::copy(pixels.begin() + 8 * W, pixels.begin() + 192 * W, pixels.begin());
    std::fill(pixels.begin() + 184 * W, pixels.begin() + 192 * W, std::uint8_t{0});
    row = 24;
  }

  void draw(std::uint8_t code) {
    const Glyph& g = glyphFor(code);
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        at(8 * (column - 1) + b, 8 * (row - 1) + r) = ((g[r] >> (7 - b)) & 1) ? static_cast<std::uint8_t>(colour) : 0;
  }

  void printLine(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(41 - column) && column != 1) endLine();
    for (const char ch : text) {
      const auto code = static_cast<std::uint8_t>(ch);
      if (code == 10 || code == 13) {
        endLine();
        continue;
      }
      if (code == 7 || code == 9 || code == 11 || code == 12 || (code >= 28 && code <= 31)) continue;
      if (column == 41) endLine();
      draw(code);
      ++column;
    }
    endLine();
  }
};

// Two screens of pseudo-random colours; a picture starts anywhere in the
// first.
const std::vector<std::uint8_t>& busyPictures() {
  static const std::vector<std::uint8_t> pictures = [] {
    std::vector<std::uint8_t> p(2 * W * H);
    std::uint32_t state = 1;
    for (auto& v : p) {
      state = state * 1664525u + 1013904223u;
      v = static_cast<std::uint8_t>(state >> 24);
    }
    return p;
  }();
  return pictures;
}

void requireSame(const Screen& screen, const Model& model) {
  require(std::equal(screen.pixels().begin(), screen.pixels().end(), model.pixels.begin()), "pixels differ");
  require(screen.cursor() == TextCursor{static_cast<std::int16_t>(model.row), static_cast<std::int16_t>(model.column)},
          "cursor differs");
  require(screen.textColour() == model.colour, "text colour differs");
}

// The rest of the screen's state, which no text call changes.
void requireUntouched(const Screen& screen, Point lastPoint) {
  require(screen.mode() == Screen::graphicsMode, "the mode changed");
  require(screen.palette() == defaultPalette(), "the palette changed");
  require(screen.lastPoint() == lastPoint, "the last point changed");
}

// Runs a call that the model says is refused or not; a refusal must be
// run-time error 5 from that operation.
template <typename Call>
void expectOutcome(Call call, bool refused, FailingOperation where) {
  try {
    call();
  } catch (const RunTimeError& e) {
    require(refused, "a valid call was refused");
    require(e.code == 5 && e.where == where, "refused with the wrong error");
    return;
  }
  require(!refused, "an invalid call was accepted");
}

}  // namespace
}  // namespace firedemo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace firedemo;
  using namespace firedemo::fuzz;
  FuzzInput in(data, size);

  headless::HeadlessDisplay display;
  Screen screen{display};
  screen.setScreenMode(13);
  Model model;
  // A busy picture, so repainted cells and the scroll show.
  const auto seed = in.take<std::uint16_t>();
  const std::vector<std::uint8_t>& pictures = busyPictures();
  const auto first = pictures.begin() + seed % (W * H);
  std::copy(first, first + W * H, model.pixels.begin());
  std::copy(model.pixels.begin(), model.pixels.end(), screen.pixels().begin());
  const Point lastPoint = screen.lastPoint();
  model.row = screen.cursor().row;
  model.column = screen.cursor().column;
  requireSame(screen, model);

  while (!in.empty()) {
    switch (in.take<std::uint8_t>() % 3) {
      case 0: {
        const auto row = in.take<std::int16_t>(), column = in.take<std::int16_t>();
        const bool refused = row < 1 || row > 25 || column < 1 || column > 40;
        expectOutcome([&] { setCursor(screen, row, column); }, refused, FailingOperation::setCursor);
        if (!refused) {
          model.row = row;
          model.column = column;
        }
        break;
      }
      case 1: {
        const auto colour = in.take<std::int16_t>();
        const bool refused = colour < 0 || colour > 255;
        expectOutcome([&] { setTextColour(screen, colour); }, refused, FailingOperation::setTextColour);
        if (!refused) model.colour = colour;
        break;
      }
      default: {
        std::size_t length = in.take<std::uint8_t>();
        if (length == 255) length = in.take<std::uint16_t>();
        const std::string_view text = in.bytes(length);
        expectOutcome([&] { printLine(screen, Text(text)); }, false, FailingOperation{});  // printing refuses nothing
        model.printLine(text);
        break;
      }
    }
    requireSame(screen, model);
  }
  requireUntouched(screen, lastPoint);
  return 0;
}
