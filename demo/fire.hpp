#pragma once
// The fire phase: two captions whose letters are fuel, then one cell rule run
// in place over three rectangles, each from its bottom row up.

#include <cstdint>

#include "services/input/random.hpp"
#include "services/screen/screen.hpp"

namespace firedemo {

enum class Sampling : std::uint8_t { jittered, column };

struct FireRegion {
  std::int16_t bottom, top;  // rows, processed from bottom to top
  std::int16_t left, right;  // columns, left to right
  Sampling sampling;
};

inline constexpr std::int16_t columnSamplingThresholdRow = 190;
inline constexpr std::int16_t fuelColour = 40;
inline constexpr std::int16_t hottestFlame = 45;

inline constexpr FireRegion fireRegions[] = {
    {105, 90, 83, 155, Sampling::jittered},   // flames of "fire demo"
    {73, 55, 30, 85, Sampling::jittered},     // flames of "vantrel"
    {198, 150, 1, 320, Sampling::column},     // the bottom fire
};

// One cell of a region, random numbers drawn in the rule's order.
void updateFireCell(Screen& screen, Random& random, std::int16_t x, std::int16_t y, Sampling sampling);

// The captions, then the three regions in order.
void fireFrame(Screen& screen, Random& random);

}  // namespace firedemo
