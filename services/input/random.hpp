#pragma once
// The demo's random numbers: one 24-bit linear congruential generator for the
// whole run, seeded once from the time of day.

#include <array>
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
    // Only the low 24 bits of the product matter, and they do not depend on
    // the bits above them, so the state is kept unmasked between steps and
    // the mask stays off the dependency chain from one draw to the next.
    randomState_ = randomState_ * multiplier + increment;
    return static_cast<float>(randomState_ & mask) * (1.0f / 16777216.0f);
  }

  // The next `count` values, exactly as that many calls of nextRandom give
  // them, in order. Each state is computed straight from the current one
  // (s_k = s * M^k + c_k), so the draws of one call do not wait on each
  // other: the dependency chain is one step a call, not one a value.
  template <int count>
  std::array<float, count> nextRandoms() {
    std::array<float, count> values;
    const std::uint32_t from = randomState_;
    for (int k = 0; k < count; ++k) {
      const std::uint32_t state = from * jumps<count>[k].multiplier + jumps<count>[k].increment;
      values[k] = static_cast<float>(state & mask) * (1.0f / 16777216.0f);
      if (k == count - 1) randomState_ = state;
    }
    return values;
  }

  // Replaces bits 8-23 of the state with the high 16 bits of the upper word of
  // v's bit pattern exclusive-or its low 16 bits; bits 0-7 stay.
  void seedRandom(double v) {
#if defined(__cpp_lib_bit_cast)
    const auto bits = std::bit_cast<std::uint64_t>(v);
#else  // a standard library without std::bit_cast (the WebAssembly build's)
    const auto bits = __builtin_bit_cast(std::uint64_t, v);
#endif
    const auto high = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t folded = ((high >> 16) ^ high) & 0xFFFFu;
    randomState_ = (folded << 8) | (randomState_ & 0xFFu);
  }

  std::uint32_t randomState() const { return randomState_ & mask; }
  void setRandomState(std::uint32_t state) { randomState_ = state & mask; }

 private:
  struct Jump {
    std::uint32_t multiplier, increment;
  };
  // jumps<n>[k] takes a state k + 1 steps ahead.
  template <int n>
  static constexpr std::array<Jump, n> jumps = [] {
    std::array<Jump, n> j{};
    Jump step{multiplier, increment};
    for (int k = 0; k < n; ++k) {
      j[k] = step;
      step = {step.multiplier * multiplier, step.increment * multiplier + increment};
    }
    return j;
  }();

  std::uint32_t randomState_ = initialState;  // bits 24-31 are ignored
};

}  // namespace firedemo
