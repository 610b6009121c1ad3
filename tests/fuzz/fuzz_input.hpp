#pragma once
// What the fuzz targets share: reading typed values from the fuzzer's bytes,
// and stopping on a broken rule so the fuzzer records the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace firedemo::fuzz {

// Takes values from the front of the input; past its end every value is 0.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return size_ == 0; }
  std::size_t remaining() const { return size_; }

  template <typename T>
  T take() {
    T value{};
    const std::size_t n = size_ < sizeof(T) ? size_ : sizeof(T);
    if (n > 0) std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }

  // Up to n bytes.
  std::string_view bytes(std::size_t n) {
    if (n > size_) n = size_;
    const std::string_view b(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    size_ -= n;
    return b;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A broken rule: says which and aborts, which the fuzzer reports as a
// finding with the input that caused it.
[[noreturn]] inline void broken(const char* rule) {
  std::fprintf(stderr, "broken rule: %s\n", rule);
  std::abort();
}

inline void require(bool holds, const char* rule) {
  if (!holds) broken(rule);
}

}  // namespace firedemo::fuzz
