#include "app/capture/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace firedemo::capture {
namespace {

constexpr std::size_t bufferSize = 1 << 16;

std::string systemReason(int error) { return std::strerror(error); }

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  const std::filesystem::path final(path_);
  const std::string base = final.filename().string();
  if (base.empty() || base == "." || base == "..") throw OutputError{path_, systemReason(EISDIR)};
  // A hidden name beside the final one, so the rename never crosses file
  // systems. O_EXCL never reuses a file someone else made; 0666 lets the
  // umask decide the final permissions as for any new file.
  const std::string stem = (final.parent_path() / std::string(".").append(base).append(".").append(std::to_string(getpid()))).string();
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temporary_ = stem;
    if (attempt > 0) temporary_.append(".").append(std::to_string(attempt));
    temporary_.append(".tmp");
    fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt == 100)) throw OutputError{path_, systemReason(errno)};
  }
  buffer_.reserve(bufferSize);
}

AtomicFile::~AtomicFile() {
  if (!committed_) discard();
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool AtomicFile::write(const std::uint8_t* data, std::size_t size) {
  if (error_ != 0 || fd_ < 0) return false;
  if (buffer_.size() + size > bufferSize && !flush()) return false;
  if (size >= bufferSize) {
    buffer_.insert(buffer_.end(), data, data + size);
    return flush();
  }
  buffer_.insert(buffer_.end(), data, data + size);
  return true;
}

std::int64_t AtomicFile::seek(std::int64_t offset, int whence) {
  if (error_ != 0 || fd_ < 0 || !flush()) return -1;
  const off_t at = ::lseek(fd_, offset, whence);
  if (at < 0) error_ = errno;
  return at;
}

std::int64_t AtomicFile::size() {
  struct stat s {};
  if (error_ != 0 || fd_ < 0 || !flush()) return -1;
  if (::fstat(fd_, &s) != 0) {
    error_ = errno;
    return -1;
  }
  return s.st_size;
}

long AtomicFile::readAt(std::int64_t offset, std::uint8_t* data, std::size_t size) {
  if (error_ != 0 || fd_ < 0 || !flush()) return -1;
  for (;;) {
    const ssize_t n = ::pread(fd_, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    return n;
  }
}

bool AtomicFile::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return true;
}

void AtomicFile::fail(const std::string& reason) {
  discard();
  throw OutputError{path_, reason};
}

void AtomicFile::throwIfFailed() {
  if (error_ != 0) fail(systemReason(error_));
}

void AtomicFile::commit() {
  if (fd_ < 0) fail(systemReason(EBADF));
  if (error_ == 0) flush();
  if (error_ != 0) fail(systemReason(error_));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(systemReason(errno));
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) fail(systemReason(errno));
  committed_ = true;
}

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  AtomicFile file(path);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

}  // namespace firedemo::capture
