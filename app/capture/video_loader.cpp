#include "app/capture/video_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace firedemo::capture {
namespace {

// The folder of the running program, or "" when it cannot be read.
std::string programFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::filesystem::path(std::string(path, static_cast<std::size_t>(n))).parent_path().string();
}

// The module's library handle, from the first place that has it; else the
// reason, as the message to show.
void* openModule(std::string& whyNot) {
  const std::string folder = programFolder();
  if (folder.empty()) {
    whyNot = "video support is not installed: the program's own folder cannot be read";
    return nullptr;
  }
  std::error_code ec;
  for (const std::string& path : {videoModulePathBesideProgram(folder), videoModulePathInstalled(folder)}) {
    if (!std::filesystem::exists(path, ec)) continue;
    if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
    const char* e = dlerror();
    whyNot = "video support is not installed: " + (e != nullptr ? std::string(e) : path + ": cannot be loaded");
    return nullptr;
  }
  // A build without FFmpeg's development files has no module to look for.
  whyNot = FIREDEMO_VIDEO_MODULE_BUILT ? "video support is not installed: " + videoModulePathInstalled(folder) +
                                             " is missing"
                                       : "this build has no video support (FFmpeg's development files were missing): "
                                         "run tools/install-deps video, then build again";
  return nullptr;
}

void check(bool done, const EncodeError& error) {
  if (!done) throw error;
}

}  // namespace

std::string videoModulePathBesideProgram(const std::string& folder) {
  return folder + "/" FIREDEMO_VIDEO_MODULE_NAME;
}

std::string videoModulePathInstalled(const std::string& folder) {
  return (std::filesystem::path(folder) / FIREDEMO_VIDEO_MODULE_FROM_BINDIR / FIREDEMO_VIDEO_MODULE_NAME)
      .lexically_normal()
      .string();
}

LoadedVideoRecorder::LoadedVideoRecorder(SeekableSink& sink, VideoFormat format, Enlargement size, FrameRate rate,
                                         const Palette& palette) {
  std::string whyNot;
  library_ = openModule(whyNot);
  if (library_ == nullptr) throw EncodeError{whyNot};
  using Entry = const VideoModule* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(library_, videoModuleEntry));
  module_ = entry != nullptr ? entry() : nullptr;
  if (module_ == nullptr || module_->version != videoModuleVersion) {
    throw EncodeError{"video support is not installed: the video module is of another version of the program"};
  }
  EncodeError error;
  recorder_ = module_->open(sink, format, size, rate, palette, error);
  if (recorder_ == nullptr) throw error;
}

// The module stays loaded until the process ends: unloading it and FFmpeg's
// libraries would gain nothing at the end of a run, and would leave what
// those libraries keep for the process looking leaked.
LoadedVideoRecorder::~LoadedVideoRecorder() { module_->close(recorder_); }

void LoadedVideoRecorder::addFrame(const Screen::Pixels& pixels) {
  EncodeError error;
  check(module_->addFrame(recorder_, pixels, error), error);
}

void LoadedVideoRecorder::finish() {
  EncodeError error;
  check(module_->finish(recorder_, error), error);
}

}  // namespace firedemo::capture
