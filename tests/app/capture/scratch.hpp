#pragma once
// A fresh empty folder for one test, removed afterwards.

#include <filesystem>
#include <set>
#include <string>

namespace firedemo::capture::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The names in the folder, hidden ones included.
  std::set<std::string> names() const { return namesIn(path_); }
  static std::set<std::string> namesIn(const std::filesystem::path& folder);

 private:
  std::filesystem::path path_;
};

}  // namespace firedemo::capture::testing
