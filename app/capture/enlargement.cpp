/*
 * Fills the enlarged picture from top to bottom, building each screen row once and copying the
 * finished row for its repeats.
 */
#include "app/capture/enlargement.hpp"

#include <cstring>

namespace firedemo::capture {

void enlarge(const Screen::Pixels& pixels, Enlargement e, std::span<std::uint8_t> out) {
  const auto width = static_cast<std::size_t>(enlargedWidth(e));
  const int height = enlargedHeight(e);
  // Matches no screen row, so picture row 0 is built and the copy below never reaches before the
  // buffer.
  int lastSource = -1;
  for (int row = 0; row < height; ++row) {
    std::uint8_t* to = out.data() + static_cast<std::size_t>(row) * width;
    const int source = sourceRow(row, e);
    if (source == lastSource) {
      std::memcpy(to, to - width, width);  // a repeated row
      continue;
    }
    const ColourIndex* in = pixels.data() + Screen::index(0, source);
    for (std::size_t x = 0; x < width; ++x) to[x] = in[x / static_cast<std::size_t>(e.scale)];
    lastSource = source;
  }
}

}  // namespace firedemo::capture
