#include "services/input/keyboard.hpp"

#include <algorithm>
#include <cstring>


namespace firedemo {

bool isRecognisedExtendedKey(std::uint8_t scan) {
  const auto in = [scan](int lo, int hi) { return scan >= lo && scan <= hi; };
  return scan == 3                      // Ctrl-2
         || scan == 15                  // Shift-Tab
         || in(16, 25) || in(30, 38) || in(44, 50)  // Alt with a letter
         || in(59, 68)                  // F1-F10
         || in(71, 73) || scan == 75 || scan == 77 || in(79, 83)  // cursor and editing keys
         || in(84, 113)                 // Shift, Ctrl, Alt with F1-F10
         || scan == 114                 // Ctrl-PrtSc
         || in(115, 119)                // Ctrl with Left, Right, End, PgDn, Home
         || in(120, 131)                // Alt with a digit, minus, equals
         || scan == 132                 // Ctrl-PgUp
         || in(133, 140);               // F11, F12 alone and with Shift, Ctrl, Alt
}

int compareStrings(const Text& a, const Text& b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);  // memcmp compares as unsigned char
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

Text Keyboard::pollKey() {
  if (redirected_ != nullptr) {
    if (input_ != Input::open) return Text{};
    ByteSource::Read read = redirected_->readByte();
    switch (read.kind) {
      case ByteSource::Read::Kind::byte: return Text(1, static_cast<char>(read.byte));
      case ByteSource::Read::Kind::end: input_ = Input::ended; break;
      case ByteSource::Read::Kind::failed:
        input_ = Input::failed;
        inputProblem_ = std::move(read.problem);
        break;
    }
    return Text{};
  }
  while (const auto key = buffer_.pop()) {
    const bool extended = key->code == 0 || ((key->code == 0xE0 || key->code == 0xF0) && key->scan != 0);
    if (!extended) return Text(1, static_cast<char>(key->code));
    if (key->code == 0 && key->scan == 0) continue;  // the Ctrl-Break entry
    if (!isRecognisedExtendedKey(key->scan)) return Text{};
    return Text{'\0', static_cast<char>(key->scan)};
  }
  return Text{};
}

}  // namespace firedemo
