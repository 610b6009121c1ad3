#pragma once
// The indexed screen as 32-bit ARGB pixels, the window's texture format.

#include <array>
#include <cstddef>
#include <cstdint>

#include "services/screen/palette.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::window {

using ArgbLookup = std::array<std::uint32_t, 256>;

// Each palette entry widened by the shared 6-to-8-bit rule, opaque.
ArgbLookup argbLookup(const Palette& palette);

// The lookup of the last palette asked for, rebuilt only when it changes.
class ArgbPalette {
 public:
  const ArgbLookup& of(const Palette& palette) {
    if (!built_ || palette != source_) {
      source_ = palette;
      lookup_ = argbLookup(palette);
      built_ = true;
    }
    return lookup_;
  }

 private:
  Palette source_{};
  ArgbLookup lookup_{};
  bool built_ = false;
};

// Writes the 320 x 200 pixels as ARGB rows `pitchBytes` apart from `dest`
// (a multiple of 4, at least 1280); bytes past each row are left alone.
void convertToArgb(const Screen::Pixels& pixels, const ArgbLookup& lookup, void* dest, std::size_t pitchBytes);

}  // namespace firedemo::window
