#include "app/capture/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/posix/signals.hpp"

namespace firedemo::capture {
namespace {

constexpr std::size_t bufferSize = 1 << 16;
constexpr int maxLinks = 40;  // as the kernel's own limit on a path's links

std::string systemReason(int error) { return std::strerror(error); }

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new name's absolute path with its folder's links resolved, or the name
// made absolute when the folder cannot be resolved (it then fails to open).
std::string canonicalNewName(const std::string& path) {
  char* folder = ::realpath(folderOf(path).c_str(), nullptr);
  if (folder == nullptr) return std::filesystem::absolute(path).lexically_normal().string();
  std::string out(folder);
  ::free(folder);
  return (out == "/" ? "" : out) + "/" + baseOf(path);
}

// Digits only, as a process id or an attempt: nullopt for anything else.
std::optional<long> wholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  long n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The temporary files that runs killed before they could remove them (by
// SIGKILL, or a power cut) left beside `final`: the names temporaryName
// gives for `final`, of a process that no longer exists, and regular files.
// Removed, so that leftovers do not pile up; a live run's are left alone.
void removeLeftoversOf(const std::string& final, long nameMax) {
  const std::string folder = folderOf(final);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const long self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with('.') || !name.ends_with(".tmp")) continue;
    // ".BASE.PID.tmp" or ".BASE.PID.ATTEMPT.tmp": the process and the
    // attempt are read from the end, and the whole name made again from them.
    const std::string_view stem = name.substr(0, name.size() - 4);
    const auto lastDot = stem.rfind('.');
    if (lastDot == std::string_view::npos || lastDot == 0) continue;
    const auto last = wholeNumber(stem.substr(lastDot + 1));
    if (!last) continue;
    std::optional<std::pair<long, int>> made;  // the process and the attempt
    const auto makes = [&](long pid, long attempt) {
      return attempt <= 100 && pid > 0 && baseOf(temporaryName(final, pid, static_cast<int>(attempt), nameMax)) == name;
    };
    if (makes(*last, 0)) made.emplace(*last, 0);
    if (const auto dot = stem.rfind('.', lastDot - 1); !made && dot != std::string_view::npos && dot > 0) {
      if (const auto pid = wholeNumber(stem.substr(dot + 1, lastDot - dot - 1)); pid && makes(*pid, *last))
        made.emplace(*pid, static_cast<int>(*last));
    }
    if (!made || made->first == self) continue;
    if (::kill(static_cast<pid_t>(made->first), 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to tell
    const std::string path = (folder == "/" ? "" : folder) + "/" + std::string(name);
    struct stat s {};
    if (::lstat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

}  // namespace

int TemporaryFiles::add(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < capacity; ++i) {
    int expected = free;
    if (!slots_[i].state.compare_exchange_strong(expected, filling)) continue;
    std::memcpy(slots_[i].path, path.c_str(), path.size() + 1);
    slots_[i].state.store(held);  // the handler sees the whole path or nothing
    return i;
  }
  return -1;
}

void TemporaryFiles::remove(int slot) {
  if (slot >= 0 && slot < capacity) slots_[slot].state.store(free);
}

void TemporaryFiles::removeAll() const {
  for (const Slot& s : slots_)
    if (s.state.load() == held) ::unlink(s.path);
}

bool OutputTarget::sameFileAs(const OutputTarget& other) const {
  if (exists != other.exists) return false;
  return exists ? device == other.device && inode == other.inode : canonical == other.canonical;
}

OutputTarget resolveOutput(const std::string& name) {
  OutputTarget t;
  struct stat s {};
  if (::stat(name.c_str(), &s) == 0) {
    t.exists = true;
    t.device = s.st_dev;
    t.inode = s.st_ino;
    t.direct = !S_ISREG(s.st_mode);
    t.path = name;
    struct stat l {};
    if (!t.direct && ::lstat(name.c_str(), &l) == 0 && S_ISLNK(l.st_mode)) {
      // Write beside the regular file the links lead to.
      char* real = ::realpath(name.c_str(), nullptr);
      if (real == nullptr) throw OutputError{name, systemReason(errno), errno};
      t.path = real;
      ::free(real);
    }
    return t;
  }
  if (errno != ENOENT) throw OutputError{name, systemReason(errno), errno};
  // Nothing there: a new name, or a link to one.
  std::string at = name;
  for (int hops = 0;; ++hops) {
    struct stat l {};
    if (::lstat(at.c_str(), &l) != 0 || !S_ISLNK(l.st_mode)) break;
    if (hops == maxLinks) throw OutputError{name, systemReason(ELOOP), ELOOP};
    std::string target(static_cast<std::size_t>(l.st_size > 0 ? l.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) throw OutputError{name, systemReason(errno), errno};
    target.resize(static_cast<std::size_t>(n));
    at = target.starts_with('/') ? target : folderOf(at) + "/" + target;
  }
  t.path = at;
  t.canonical = canonicalNewName(at);
  return t;
}

std::string temporaryName(const std::string& final, long pid, int attempt, long nameMax) {
  // Built by appending: GCC 12 at -O3 misreports "." + std::to_string(...)
  // as an overlapping copy.
  std::string suffix = ".";
  suffix += std::to_string(pid);
  if (attempt > 0) {
    suffix += '.';
    suffix += std::to_string(attempt);
  }
  suffix += ".tmp";
  std::string base = baseOf(final);
  const std::size_t room = static_cast<std::size_t>(nameMax) - 1 - suffix.size();  // the leading dot
  if (base.size() > room) base.resize(room);
  const std::string folder = final.find('/') == std::string::npos ? "" : folderOf(final);
  std::string name = folder.empty() ? "" : folder == "/" ? "/" : folder + "/";
  name += '.';
  name += base;
  name += suffix;
  return name;
}

AtomicFile::AtomicFile(std::string path, TemporaryFiles* temporaries)
    : path_(std::move(path)), temporaries_(temporaries) {
  // Everything that may run out of memory comes before the file is made:
  // a constructor that throws leaves no destructor to remove it.
  buffer_.reserve(bufferSize);
  const std::string base = baseOf(path_);
  if (base.empty() || base == "." || base == "..") throw OutputError{path_, systemReason(EISDIR)};
  const OutputTarget target = resolveOutput(path_);
  target_ = target.path;
  if (target.direct) {
    // No O_CREAT and no O_TRUNC: a device or a FIFO is only written to.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw OutputError{path_, systemReason(errno), errno};
    // Written only: a device that takes a seek (the null device) cannot be
    // read back either, as an MP4's index is moved to the front.
    seekable_ = false;
  } else {
    // A hidden name beside the final one, so the rename never crosses file
    // systems. O_EXCL never reuses a file someone else made; 0666 lets the
    // umask decide the final permissions as for any new file.
    long nameMax = ::pathconf(folderOf(target_).c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    removeLeftoversOf(target_, nameMax);
    for (int attempt = 0; fd_ < 0; ++attempt) {
      temporary_ = temporaryName(target_, ::getpid(), attempt, nameMax);
      // Made and held with signals blocked, so no handler finds the file
      // made and not yet held.
      sigset_t all, before;
      sigfillset(&all);
      ::pthread_sigmask(SIG_BLOCK, &all, &before);
      fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      const int error = errno;
      if (fd_ >= 0 && temporaries_ != nullptr) slot_ = temporaries_->add(temporary_);
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      if (fd_ < 0 && (error != EEXIST || attempt == 100)) {
        temporary_.clear();
        throw OutputError{path_, systemReason(error), error};
      }
    }
  }
}

AtomicFile::~AtomicFile() {
  if (!committed_) discard();
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  release();
}

void AtomicFile::release() {
  if (slot_ >= 0) temporaries_->remove(slot_);
  slot_ = -1;
}

bool AtomicFile::write(const std::uint8_t* data, std::size_t size) {
  if (error_ != 0 || fd_ < 0) return false;
  if (buffer_.size() + size > bufferSize && !flush()) return false;
  // Large pieces go out at once; the buffer never grows past its first
  // allocation, so writing never allocates.
  if (size >= bufferSize) return writeOut(data, size);
  buffer_.insert(buffer_.end(), data, data + size);
  return true;
}

bool AtomicFile::writeOut(const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // A stop signal cuts a blocking write short (a FIFO nobody reads): the
    // write fails with EINTR and the run stops.
    const ssize_t n = posix::writeUnlessEnded(
        fd_, std::string_view(reinterpret_cast<const char*>(data) + done, size - done));
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::flush() {
  if (buffer_.empty()) return true;
  const bool done = writeOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  return done;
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
  const ssize_t n = ::pread(fd_, data, size, offset);
  if (n < 0) error_ = errno;
  return n;
}

void AtomicFile::fail(const std::string& reason) {
  discard();
  throw OutputError{path_, reason};
}

void AtomicFile::throwIfFailed() {
  if (error_ == 0) return;
  const int error = error_;
  discard();
  throw OutputError{path_, systemReason(error), error};
}

void AtomicFile::commit() {
  if (fd_ < 0) fail(systemReason(EBADF));
  if (error_ == 0) flush();
  throwIfFailed();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(systemReason(errno));
  if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) fail(systemReason(errno));
  release();  // after the rename: a handler's unlink of the old name finds nothing
  committed_ = true;
}

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         TemporaryFiles* temporaries) {
  AtomicFile file(path, temporaries);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

}  // namespace firedemo::capture
