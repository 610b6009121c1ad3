#pragma once
// Keystrokes as a PC keyboard reports them, and the bounded buffer that
// display adapters fill and the key poll empties.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace firedemo {

struct Keystroke {
  std::uint8_t code;  // character code; 0 (or 0xE0, 0xF0 with a scan code) marks an extended key
  std::uint8_t scan;  // the key's PC scan code
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// A first-in first-out buffer of at most `capacity` keystrokes; a keystroke
// that finds it full is dropped, as the PC keyboard buffer does.
class KeystrokeQueue {
 public:
  static constexpr std::size_t capacity = 15;

  bool push(Keystroke k) {
    if (count_ == capacity) return false;
    slots_[(head_ + count_) % capacity] = k;
    ++count_;
    return true;
  }

  std::optional<Keystroke> pop() {
    if (count_ == 0) return std::nullopt;
    const Keystroke k = slots_[head_];
    head_ = (head_ + 1) % capacity;
    --count_;
    return k;
  }

  void clear() { head_ = count_ = 0; }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

 private:
  std::array<Keystroke, capacity> slots_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace firedemo
