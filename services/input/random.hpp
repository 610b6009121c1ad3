#pragma once
// The demo's random numbers: one 24-bit linear congruential generator for the
// whole run, seeded once from the time of day.

#include <bit>
#include <cstdint>

namespace firedemo {

class Random {
 public:
  static constexpr std::uint32_t initialState = 0x050000;
  static constexpr std::uint32_t multiplier = 0xFD43FD;
  static constexpr std::uint32_t increment = 0xC39EC3;
  static constexpr std::uint32_t mask = 0xFFFFFF;

  // Advances the state one step and returns it over 2^24, in [0, 1); exact.
  float nextRandom() {
    randomState_ = (randomState_ * multiplier + increment) & mask;
    return static_cast<float>(randomState_) * (1.0f / 16777216.0f);
  }

  // Replaces bits 8-23 of the state with the high 16 bits of the upper word of
  // v's bit pattern exclusive-or its low 16 bits; bits 0-7 stay.
  void seedRandom(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const auto high = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t folded = ((high >> 16) ^ high) & 0xFFFFu;
    randomState_ = (folded << 8) | (randomState_ & 0xFFu);
  }

  std::uint32_t randomState() const { return randomState_; }
  void setRandomState(std::uint32_t state) { randomState_ = state & mask; }

 private:
  std::uint32_t randomState_ = initialState;
};

}  // namespace firedemo
