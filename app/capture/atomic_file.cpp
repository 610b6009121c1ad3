#include "app/capture/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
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
constexpr int maxAttempt = 100;  // names tried for one temporary file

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

// What a name of the form temporaryName gives may say of its maker: the
// process and the attempt, read from the end ("BASE.PID.tmp" or
// "BASE.PID.ATTEMPT.tmp" after the leading dot), and the base as far as it
// was kept. Both readings where both are possible; none for other names.
struct TemporaryParts {
  std::string_view base;
  long pid;
  int attempt;
};
std::vector<TemporaryParts> readingsOf(std::string_view name) {
  std::vector<TemporaryParts> readings;
  if (!name.starts_with('.') || !name.ends_with(".tmp")) return readings;
  const std::string_view stem = name.substr(1, name.size() - 5);
  const auto lastDot = stem.rfind('.');
  if (lastDot == std::string_view::npos || lastDot == 0) return readings;
  const auto last = wholeNumber(stem.substr(lastDot + 1));
  if (!last) return readings;
  readings.push_back({stem.substr(0, lastDot), *last, 0});
  if (const auto dot = stem.rfind('.', lastDot - 1); dot != std::string_view::npos && dot > 0) {
    const auto pid = wholeNumber(stem.substr(dot + 1, lastDot - dot - 1));
    if (pid && *last > 0 && *last <= maxAttempt) readings.push_back({stem.substr(0, dot), *pid, static_cast<int>(*last)});
  }
  return readings;
}

// Locks a temporary file just made, for as long as it is written: true
// when it is ours to use. False when a clean-up holds it, or removed it or
// its name before the lock. A file system without locks gives no lock and
// no clean-up can take the file there either: true.
bool lockedAsOurs(int fd, const std::string& path) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK && errno != EINTR;
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Removes `name` in `folder` if it is provably a file nobody writes any
// more: the effective user's own, a regular file with no other link, and
// not locked by its writer (who holds the lock from just after making it
// until it has its final name). The lock is the kernel's, so the test holds
// whatever PID namespace the writer runs in, and on NFS whatever machine.
// Taking the lock keeps a writer that made the file an instant earlier
// from using it: it sees the lock taken, or the file gone, and makes
// another.
void removeIfAbandoned(int folder, const char* name) {
  struct stat seen {};
  if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
      seen.st_uid != ::geteuid() || seen.st_nlink != 1)
    return;
  // Opened for writing, which NFS wants for an exclusive lock; never
  // truncated, and a file we may not write is left alone.
  const int fd = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  const auto same = [&](const struct stat& s) { return s.st_dev == seen.st_dev && s.st_ino == seen.st_ino; };
  struct stat held {}, now {};
  if (::fstat(fd, &held) == 0 && same(held) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same(now) && now.st_nlink == 1)
    ::unlinkat(folder, name, 0);
  ::close(fd);  // the lock goes with it
}

}  // namespace

void Leftovers::add(const std::string& path) {
  try {
    const OutputTarget target = resolveOutput(path);
    if (!target.direct) folders_[folderOf(target.path)].names.push_back(baseOf(target.path));
  } catch (const OutputError&) {
    // Opening it fails and says why.
  }
}

void Leftovers::addRule(const std::string& folder, std::function<bool(std::string_view)> writes) {
  folders_[folder.empty() ? "." : folder].rules.push_back(std::move(writes));
}

void Leftovers::remove() const {
  const long self = ::getpid();
  for (const auto& [folder, written] : folders_) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    long nameMax = ::fpathconf(::dirfd(dir), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    // The name is made again from what it says, so only this program's
    // exact names for the outputs of this run are taken.
    const auto makes = [&](const std::string& final, const TemporaryParts& p, std::string_view name) {
      return p.pid > 0 && temporaryName(final, p.pid, p.attempt, nameMax) == name;
    };
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      bool ours = false;
      for (const TemporaryParts& p : readingsOf(name)) {
        if (p.pid == self) continue;  // this run's own, and live
        for (const std::string& final : written.names) ours = ours || makes(final, p, name);
        for (const auto& writes : written.rules)
          ours = ours || (writes(p.base) && makes(std::string(p.base), p, name));
      }
      if (ours) removeIfAbandoned(::dirfd(dir), entry->d_name);
    }
    ::closedir(dir);
  }
}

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
    for (int attempt = 0; fd_ < 0; ++attempt) {
      temporary_ = temporaryName(target_, ::getpid(), attempt, nameMax);
      // Made and held with signals blocked, so no handler finds the file
      // made and not yet held.
      sigset_t all, before;
      sigfillset(&all);
      ::pthread_sigmask(SIG_BLOCK, &all, &before);
      fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      int error = errno;
      if (fd_ >= 0 && !lockedAsOurs(fd_, temporary_)) {
        // A clean-up took the file in the instant before the lock, and
        // removes it: another name.
        ::close(fd_);
        fd_ = -1;
        error = EEXIST;
      }
      if (fd_ >= 0 && temporaries_ != nullptr) slot_ = temporaries_->add(temporary_);
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      if (fd_ < 0 && (error != EEXIST || attempt == maxAttempt)) {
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
  // Removed while still locked, so no clean-up takes the name meanwhile.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  for (int* fd : {&fd_, &held_})
    if (*fd >= 0) ::close(*fd);
  fd_ = held_ = -1;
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
  // The lock stays on a duplicate until the file has its final name;
  // closing the first still reports a write that failed late (NFS).
  if (!temporary_.empty() && (held_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0)) < 0) fail(systemReason(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(systemReason(errno));
  if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) fail(systemReason(errno));
  release();  // after the rename: a handler's unlink of the old name finds nothing
  committed_ = true;
  if (held_ >= 0) ::close(held_);
  held_ = -1;
}

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         TemporaryFiles* temporaries) {
  AtomicFile file(path, temporaries);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

}  // namespace firedemo::capture
