#pragma once
// The message bar: one of 18 lines at a time, a new one every ten frames
// (framesPerMessageLine),
// letters in a vertical rainbow over a grey ramp.

#include <array>
#include <cstdint>
#include <string>

#include "demo/pace.hpp"
#include "services/screen/screen.hpp"
#include "services/text/text_type.hpp"

namespace firedemo {

inline constexpr int messageCount = 18;
inline constexpr char contactAddress[] = "demo99@example.org";  // 18 characters

using MessageTable = std::array<Text, messageCount>;

struct MessageBar {
  MessageTable table;
  std::int16_t frameCounter = 0;
  Text currentMessage;
};

// The 18 lines, in order, with their exact leading and trailing spaces.
MessageTable makeMessageTable();

// The table filled, the counter at 1, no line selected yet.
MessageBar setUpMessageBar();

// Advances the counter, selects and prints the line, colours it.
void messageBarFrame(Screen& screen, MessageBar& bar);

}  // namespace firedemo
