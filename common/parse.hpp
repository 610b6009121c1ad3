#pragma once
// The values every program reads from its user the same way: a frame rate
// (FIREDEMO_FPS, the page's ?fps=), a time of day to seed from
// (FIREDEMO_SECONDS, --seconds, ?seconds=) and the numbers they are made of.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace firedemo {

// The pace is 0 (unpaced) or within these: at most 100 s a frame, at least
// 100 microseconds.
inline constexpr double minFramesPerSecond = 0.01;
inline constexpr double maxFramesPerSecond = 10000.0;

// The most frames a run is asked to stop after.
inline constexpr long maxFrames = 100'000'000;

// A plain decimal number (digits with at most one point, at most 32
// characters), to the nearest double; nullopt if it is not one.
std::optional<double> parseDecimal(std::string_view text);

// A frame rate: a decimal number, 0 or from minFramesPerSecond to
// maxFramesPerSecond; nullopt if malformed or out of range.
std::optional<double> parseFramesPerSecond(const std::string& text);

// "S" (a decimal number of seconds) rounded to the nearest hundredth, halves
// up, or "HH:MM:SS[.cc]"; then converted as the system clock's reading is.
// Up to 86399.99 (23:59:59.99).
std::optional<float> parseSecondsSinceMidnight(std::string_view text);

// A plain decimal number rounded to the nearest hundredth, halves up, as a
// whole number of hundredths ("29.975" gives 2998); nullopt if it is not one
// or exceeds `most` hundredths.
std::optional<long> parseHundredths(std::string_view text, long most);

// A value the user gave as a message quotes it: whole when it is short;
// else its first shownValueMost bytes (not cutting a UTF-8 character short),
// "..." and its length, so an environment variable or an argument of any
// size makes a message of one short line.
inline constexpr std::size_t shownValueMost = 64;
std::string shownValue(std::string_view text);

// Digits only, at least one.
bool allDigits(std::string_view s);

// Digits with at most one decimal point and at least one digit; no sign, no exponent.
bool isPlainDecimal(std::string_view s);

// A whole number from `lo` to `hi`, digits only.
std::optional<long> parseWhole(std::string_view s, long lo, long hi);

}  // namespace firedemo
