#pragma once
// An output file that only ever appears complete: it is written under a
// temporary name in the folder of its final name and renamed into place by
// commit(). Destroyed without a commit, it removes the temporary file.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/capture/byte_sink.hpp"

namespace firedemo::capture {

// An output that could not be written: its final name and the system's reason.
struct OutputError {
  std::string path;
  std::string reason;
  std::string message() const { return "cannot write " + path + ": " + reason; }
};

class AtomicFile final : public SeekableSink {
 public:
  // Creates the temporary file; throws OutputError if it cannot.
  explicit AtomicFile(std::string path);
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Buffered. A failed write keeps its errno for commit() to report, as do
  // the other operations.
  bool write(const std::uint8_t* data, std::size_t size) override;
  std::int64_t seek(std::int64_t offset, int whence) override;
  std::int64_t size() override;
  long readAt(std::int64_t offset, std::uint8_t* data, std::size_t size) override;

  // Flushes, closes and renames the file into place; throws OutputError on
  // any failure (the temporary file is then removed).
  void commit();

  // Throws OutputError with the system's reason if a write has failed.
  void throwIfFailed();

  // Throws OutputError with `reason` and removes the temporary file.
  [[noreturn]] void fail(const std::string& reason);

  const std::string& path() const { return path_; }
  const std::string& temporaryPath() const { return temporary_; }

 private:
  bool flush();
  void discard();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;  // errno of the first failure
  bool committed_ = false;
  std::vector<std::uint8_t> buffer_;
};

// The whole file at once.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace firedemo::capture
