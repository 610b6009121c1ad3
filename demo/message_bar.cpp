/*
 * Fills the message table and redraws the bar on each call of messageBarFrame, which needs a bar
 * made by setUpMessageBar. The counter kept in the bar picks the line; the printed text is then
 * coloured by reading the screen back, where pixels other than 0 count as letters and those at 0
 * as background.
 */
#include "demo/message_bar.hpp"

#include "services/text/text.hpp"

namespace firedemo {

MessageTable makeMessageTable() {
  // A Text, because two character arrays cannot be joined with +.
  const Text address = contactAddress;
  return {
      "     This is a simple demo coded         ",
      "    by me : vantrel '99 and it's            ",
      "   made in pixtel... I hope U enjoy          ",
      "   this simple demo whith fire effect       ",
      "      and a little fake scroller.            ",
      "        for all U want: e-mail:            ",
      Text(9, ' ') + address + Text(17, ' '),
      "  don't forget I'm a beginner but if        ",
      "    U want my other prog => e-mail.         ",
      "     greetz to all the people which         ",
      "  distribute their source or help the    ",
      " newbies whith tutor so greet to Pellum, ",
      "   Tobiah Marle, all the people of the     ",
      " french demoscene and you and the other    ",
      "          people I forgot......         ",
      "          for suggest and other:        ",
      "    e-mail me at:  " + address + "  ",
      "   .......---=== THE END ===---....... ",
  };
}

MessageBar setUpMessageBar() {
  MessageBar bar;
  bar.table = makeMessageTable();
  bar.frameCounter = 1;
  return bar;
}

void messageBarFrame(Screen& screen, MessageBar& bar) {
  setCursor(screen, 2, 4);
  bar.frameCounter = static_cast<std::int16_t>(bar.frameCounter + 1);
  if (bar.frameCounter == 2) {
    bar.currentMessage = bar.table[0];
  } else if (bar.frameCounter % framesPerMessageLine == 0 && bar.frameCounter >= framesPerMessageLine &&
             bar.frameCounter <= framesPerMessageLine * (messageCount - 1)) {
    bar.currentMessage = bar.table[bar.frameCounter / framesPerMessageLine];
  }
  if (bar.frameCounter == 200) bar.frameCounter = 1;
  printLine(screen, bar.currentMessage);

  // Letters: colours 32, 34, ..., 46 from the text's top pixel row down.
  for (std::int16_t x = 10; x <= 310; ++x) {
    for (std::int16_t y = 16; y <= 23; ++y) {
      if (screen.readPixel(x, y) != 0) screen.plot(x, y, static_cast<std::int16_t>(2 * y));
    }
  }
  // Background: the grey ramp 17-31 ending in two blue rows, 32 and 33.
  for (std::int16_t x = 1; x <= 320; ++x) {
    // Runs after the letters: a ramp drawn first would be taken for letter pixels in rows 16 to
    // 23.
    for (std::int16_t y = 14; y <= 30; ++y) {
      if (screen.readPixel(x, y) == 0) screen.plot(x, y, static_cast<std::int16_t>(y + 3));
    }
  }
}

}  // namespace firedemo
