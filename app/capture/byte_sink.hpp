#pragma once
// Where the encoders put their bytes, and the error an encoder reports.

#include <algorithm>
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

// A sink that can also move its write position and read back what it
// holds, as a container with an index at the end or the front needs.
class SeekableSink : public ByteSink {
 public:
  // As lseek: the new position, or -1 once the sink has failed.
  virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
  // The size of what was written so far, or -1.
  virtual std::int64_t size() = 0;
  // Up to `size` bytes from `offset`, without moving the write position:
  // how many, 0 at the end, -1 on failure.
  virtual long readAt(std::int64_t offset, std::uint8_t* data, std::size_t size) = 0;
  // False when only write() works (a pipe, a FIFO, a terminal).
  virtual bool seekable() const { return true; }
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

// A seekable file in memory.
class MemoryFile final : public SeekableSink {
 public:
  bool write(const std::uint8_t* data, std::size_t size) override {
    if (bytes.size() < position_ + size) bytes.resize(position_ + size);
    std::copy(data, data + size, bytes.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += size;
    return true;
  }
  std::int64_t seek(std::int64_t offset, int whence) override {
    const std::int64_t base = whence == 1 ? static_cast<std::int64_t>(position_)
                              : whence == 2 ? static_cast<std::int64_t>(bytes.size())
                                            : 0;  // SEEK_SET
    if (base + offset < 0) return -1;
    position_ = static_cast<std::size_t>(base + offset);
    return base + offset;
  }
  std::int64_t size() override { return static_cast<std::int64_t>(bytes.size()); }
  long readAt(std::int64_t offset, std::uint8_t* data, std::size_t size) override {
    if (offset < 0) return -1;
    if (static_cast<std::size_t>(offset) >= bytes.size()) return 0;
    const std::size_t n = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes.begin() + offset, n, data);
    return static_cast<long>(n);
  }
  std::vector<std::uint8_t> bytes;

 private:
  std::size_t position_ = 0;
};

// An encoder library refused the picture (not a failure of the sink).
struct EncodeError {
  std::string message;
  bool outOfMemory = false;  // the library could not allocate
};

}  // namespace firedemo::capture
