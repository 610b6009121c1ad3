#pragma once
// Where the encoders put their bytes, and the error an encoder reports.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace firedemo::capture {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends the bytes. Returns false once the sink has failed; it then keeps
  // its reason and takes nothing more. Never throws, so a C library's
  // callback can call it.
  virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
};

// Bytes kept in memory.
class VectorSink final : public ByteSink {
 public:
  bool write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

// An encoder library refused the picture (not a failure of the sink).
struct EncodeError {
  std::string message;
};

}  // namespace firedemo::capture
