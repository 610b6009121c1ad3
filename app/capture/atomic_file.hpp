#pragma once
// An output file that only ever appears complete: a regular file (or a new
// name) is written under a temporary name in the folder of its final name
// and renamed into place by commit(); destroyed without a commit, it removes
// the temporary file. A symbolic link is followed: the file beside its target
// is written and the link stays. A name that exists and is not a regular file
// (a device, a FIFO, a socket, a terminal) is opened and written straight to:
// nothing but regular files is ever created, removed or renamed. The
// temporary file is locked while it is written, so Leftovers can tell what
// runs killed by SIGKILL left.

#include <limits.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/byte_sink.hpp"

namespace firedemo::capture {

// An output that could not be written: its final name and the system's reason.
struct OutputError {
  std::string path;
  std::string reason;
  int error = 0;  // the errno behind the reason, 0 if another
  std::string message() const { return "cannot write " + path + ": " + reason; }
};

// Where an output name leads.
struct OutputTarget {
  std::string path;       // the name to write: the one given, or the end of its links
  bool direct = false;    // it exists and is not a regular file: written straight to
  bool exists = false;
  dev_t device = 0;       // what exists there
  ino_t inode = 0;
  std::string canonical;  // for a new name: its absolute path with the folders' links resolved
  bool sameFileAs(const OutputTarget& other) const;
};

// Follows the links of `name`; throws OutputError when it cannot.
OutputTarget resolveOutput(const std::string& name);

// The hidden temporary name beside `final` for process `pid` (and the
// attempt-th retry), shortened so that it stays within `nameMax` bytes: the
// final name's start, a dot, the process and ".tmp".
std::string temporaryName(const std::string& final, long pid, int attempt, long nameMax);

// The temporary files of a run, for a signal handler to remove before the
// process dies: fixed slots that the handler reads without locks.
class TemporaryFiles {
 public:
  static constexpr int capacity = 8;  // every output of a run at once
  TemporaryFiles() = default;
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

  // A slot holding `path`, or -1 when none is free (or the path is too long).
  int add(const std::string& path);
  void remove(int slot);

  // Unlinks every file held. Async-signal-safe.
  void removeAll() const;
  // removeAll for a handler that holds only a pointer to the registry.
  static void removeAllOf(const void* files) { static_cast<const TemporaryFiles*>(files)->removeAll(); }

 private:
  enum State : int { free, filling, held };
  struct Slot {
    std::atomic<int> state{free};
    char path[PATH_MAX];
  };
  static_assert(std::atomic<int>::is_always_lock_free);
  std::array<Slot, capacity> slots_;
};

// The temporary files that runs killed before they could remove them
// (SIGKILL, a power cut) left beside the outputs of a run: each folder is
// read once, however many outputs go there, and only what is provably
// abandoned is removed: the names temporaryName gives for this run's
// outputs, regular files of the effective user with one link, that no
// writer has locked.
class Leftovers {
 public:
  // An output's final name (its links are followed as AtomicFile follows
  // them); one that cannot be resolved or is not a regular file adds nothing.
  void add(const std::string& path);
  // The outputs in `folder` whose names `writes` accepts (a sequence's).
  void addRule(const std::string& folder, std::function<bool(std::string_view)> writes);
  void remove() const;

 private:
  struct Written {
    std::vector<std::string> names;
    std::vector<std::function<bool(std::string_view)>> rules;
  };
  std::map<std::string, Written> folders_;
};

class AtomicFile final : public SeekableSink {
 public:
  // Creates the temporary file, held in `temporaries` if given, or opens
  // what exists straight; throws OutputError if it cannot.
  explicit AtomicFile(std::string path, TemporaryFiles* temporaries = nullptr);
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Buffered. A failed write keeps its errno for commit() to report, as do
  // the other operations.
  bool write(const std::uint8_t* data, std::size_t size) override;
  std::int64_t seek(std::int64_t offset, int whence) override;
  std::int64_t size() override;
  long readAt(std::int64_t offset, std::uint8_t* data, std::size_t size) override;
  // False for whatever is written straight to (a pipe, a FIFO, a device, a
  // terminal): only a regular file is read back and seeked in.
  bool seekable() const override { return seekable_; }

  // Flushes, closes and renames the file into place (a direct output is only
  // flushed and closed); throws OutputError on any failure (the temporary
  // file is then removed).
  void commit();

  // Throws OutputError with the system's reason if a write has failed.
  void throwIfFailed();
  // The errno of the first failed operation, 0 if none.
  int failure() const { return error_; }

  // Throws OutputError with `reason` and removes the temporary file.
  [[noreturn]] void fail(const std::string& reason);

  const std::string& path() const { return path_; }
  // Empty for a direct output.
  const std::string& temporaryPath() const { return temporary_; }

 private:
  bool flush();
  bool writeOut(const std::uint8_t* data, std::size_t size);
  void discard();
  void release();  // the temporary file leaves the registry

  std::string path_;       // the name given, for messages
  std::string target_;     // the final name written
  std::string temporary_;  // empty when written straight
  TemporaryFiles* temporaries_ = nullptr;
  int slot_ = -1;  // in temporaries_
  int fd_ = -1;
  int held_ = -1;  // a duplicate that keeps the lock from close to rename
  int error_ = 0;  // errno of the first failure
  bool committed_ = false;
  bool seekable_ = true;
  std::vector<std::uint8_t> buffer_;
};

// The whole file at once.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         TemporaryFiles* temporaries = nullptr);

}  // namespace firedemo::capture
