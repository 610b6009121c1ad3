/*
 * Turns text from outside into checked numbers, answering nullopt for whatever does not fit
 * completely. Each parser first tests the characters, so signs, spaces and exponents are refused
 * before any conversion, and then the range. Times of day, whether written with colons or as plain
 * seconds, are reduced to whole hundredths and pass through the same clock conversion.
 */
#include "common/parse.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "services/input/clock.hpp"

namespace firedemo {
namespace {

// The length test keeps "5" and "005" out, which parseWhole alone would accept.
std::optional<int> twoDigits(std::string_view s, int hi) {
  if (s.size() != 2) return std::nullopt;
  const auto v = parseWhole(s, 0, hi);
  return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}

// Takes one or two hour digits, then minutes and seconds of exactly two, and optionally a point
// with exactly two more. For "9:05:07.25" the rest is "05:07.25", whose colon is at 2, point at 5
// and hundredths from 6.
std::optional<float> parseTimeOfDay(std::string_view s) {
  const auto c1 = s.find(':');
  if (c1 == std::string_view::npos || c1 == 0 || c1 > 2) return std::nullopt;
  const auto hours = parseWhole(s.substr(0, c1), 0, 23);
  const auto rest = s.substr(c1 + 1);
  if (!hours || rest.size() < 5 || rest[2] != ':') return std::nullopt;
  const auto minutes = twoDigits(rest.substr(0, 2), 59);
  const auto seconds = twoDigits(rest.substr(3, 2), 59);
  int hundredths = 0;
  if (rest.size() > 5) {
    if (rest[5] != '.') return std::nullopt;
    const auto cc = twoDigits(rest.substr(6), 99);
    if (!cc) return std::nullopt;
    hundredths = *cc;
  }
  if (!minutes || !seconds) return std::nullopt;
  return secondsFromTimeOfDay(static_cast<int>(*hours), *minutes, *seconds, hundredths);
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) {
  if (text.size() > 32 || !isPlainDecimal(text)) return std::nullopt;
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string digits(text);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(digits.c_str(), &end);
  if (errno != 0 || end != digits.c_str() + digits.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> parseFramesPerSecond(const std::string& text) {
  const auto v = parseDecimal(text);
  // Zero lies outside the range but is let through, as it means unpaced.
  if (!v || (*v != 0.0 && (*v < minFramesPerSecond || *v > maxFramesPerSecond))) return std::nullopt;
  return v;
}

std::optional<float> parseSecondsSinceMidnight(std::string_view text) {
  if (text.find(':') != std::string_view::npos) return parseTimeOfDay(text);
  // To the nearest hundredth, as the clock reads the time, then converted as
  // its reading is: "12.001" is "12".
  constexpr long lastHundredth = 86'400'00 - 1;
  const auto hundredths = parseHundredths(text, lastHundredth);
  if (!hundredths) return std::nullopt;
  return secondsFromTimeOfDay(0, 0, 0, static_cast<int>(*hundredths));
}

std::optional<long> parseHundredths(std::string_view text, long most) {
  if (text.size() > 32 || !isPlainDecimal(text)) return std::nullopt;
  const auto point = std::min(text.find('.'), text.size());
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point < text.size() ? text.substr(point + 1) : std::string_view{};
  long value = 0;
  for (const char c : whole) {
    value = value * 10 + (c - '0');
    // Checked after every digit, so a long number is refused before it can grow far past the
    // limit.
    if (value > most) return std::nullopt;
  }
  // Missing decimals count as zeros: "1.5" goes from 1 to 15 to 150.
  for (std::size_t i = 0; i < 2; ++i) value = value * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  // Only the third decimal decides the rounding: "12.345" gives 1235, "12.3449" gives 1234.
  if (fraction.size() > 2 && fraction[2] >= '5') ++value;
  // The decimals and the rounding can still pass the limit: "86399.995" becomes 8640000, one above
  // the last hundredth of the day.
  if (value > most) return std::nullopt;
  return value;
}

std::string shownValue(std::string_view text) {
  if (text.size() <= shownValueMost) return std::string(text);
  // Moves the cut back while the first byte left out continues a UTF-8 character, so none is
  // split.
  std::size_t end = shownValueMost;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // a continuation byte
  return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isPlainDecimal(std::string_view s) {
  const auto point = s.find('.');
  if (point == std::string_view::npos) return allDigits(s);
  const auto whole = s.substr(0, point), fraction = s.substr(point + 1);
  return (whole.empty() || allDigits(whole)) && (fraction.empty() || allDigits(fraction)) &&
         !(whole.empty() && fraction.empty());
}

std::optional<long> parseWhole(std::string_view s, long lo, long hi) {
  if (!allDigits(s) || s.size() > 12) return std::nullopt;
  long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace firedemo
