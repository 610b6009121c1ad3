#pragma once
// The window's icon: the 64 x 64 icon the package installs, its pixels
// compiled into the program at build time (data/make_icons.cpp).

#include <cstdint>
#include <span>

namespace firedemo {

inline constexpr int windowIconSize = 64;

// windowIconSize x windowIconSize pixels, row-major, four bytes each: red,
// green, blue, alpha.
std::span<const std::uint8_t> windowIconPixels();

}  // namespace firedemo
