// The checked parsers every program reads its user's numbers with.

#include "common/parse.hpp"

#include <gtest/gtest.h>

#include <string>

namespace firedemo {
namespace {

TEST(Parse, PlainDecimalsOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // One point at most, with a digit on at least one side of it. Signs, spaces and exponents are
  // refused even where the number itself would be fine.
  const Case cases[] = {
      {"10", 10.0},        {"0.5", 0.5},          {".5", 0.5},          {"5.", 5.0},
      {"007.250", 7.25},   {"", std::nullopt},    {".", std::nullopt},  {"1.2.3", std::nullopt},
      {"1e3", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(parseDecimal(std::string(32, '9')), 1e32);  // 32 nines, to the nearest double
  // One character more than the text above. The value would fit a double with ease, so it is the
  // length that is refused.
  EXPECT_EQ(parseDecimal(std::string(33, '1')), std::nullopt);
}

TEST(Parse, FrameRatesZeroOrWithinTheRange) {
  EXPECT_EQ(parseFramesPerSecond("0"), 0.0);
  EXPECT_EQ(parseFramesPerSecond("0.01"), 0.01);
  EXPECT_EQ(parseFramesPerSecond("10000"), 10000.0);
  // The first two lie just outside the range on either side; zero is the one value accepted below
  // 0.01.
  for (const char* refused : {"0.009", "10000.01", "-5", "ten", ""})
    EXPECT_EQ(parseFramesPerSecond(refused), std::nullopt) << refused;
}

TEST(Parse, WholeNumbersAndHundredths) {
  // Leading zeros don't make the number octal, which would give 10.
  EXPECT_EQ(parseWhole("0012", 1, 100), 12);
  EXPECT_EQ(parseWhole("100", 1, 100), 100);
  // The last is too large for 32 bits and must be refused, not wrapped round into the range.
  for (const char* refused : {"", "0", "101", "+5", "5.0", "1234567890123"})
    EXPECT_EQ(parseWhole(refused, 1, 100), std::nullopt) << refused;
  // To the nearest hundredth, halves up.
  EXPECT_EQ(parseHundredths("29.975", 10'000), 2998);
  // Half a hundredth goes up to 1, while 0.49 of one goes down to 0. The limit is counted in
  // hundredths too, so 100 is the last value allowed.
  EXPECT_EQ(parseHundredths("0.005", 10'000), 1);
  EXPECT_EQ(parseHundredths("0.0049", 10'000), 0);
  EXPECT_EQ(parseHundredths("100", 10'000), 10'000);
  EXPECT_EQ(parseHundredths("100.01", 10'000), std::nullopt);
}

}  // namespace
}  // namespace firedemo
