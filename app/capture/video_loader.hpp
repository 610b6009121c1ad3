#pragma once
// --video through the video module, loaded when the first video starts.

#include <string>

#include "app/capture/video_module.hpp"

namespace firedemo::capture {

// Where the module is looked for: beside the program (the build tree), then
// where the package installs it relative to the program's folder.
std::string videoModulePathBesideProgram(const std::string& programFolder);
std::string videoModulePathInstalled(const std::string& programFolder);

// A VideoRecorder of the module: the same constructor, frames and finish,
// each throwing EncodeError; a missing or unusable module is an EncodeError
// that says so.
class LoadedVideoRecorder {
 public:
  LoadedVideoRecorder(SeekableSink& sink, VideoFormat format, Enlargement size, FrameRate rate,
                      const Palette& palette);
  ~LoadedVideoRecorder();
  LoadedVideoRecorder(const LoadedVideoRecorder&) = delete;
  LoadedVideoRecorder& operator=(const LoadedVideoRecorder&) = delete;

  void addFrame(const Screen::Pixels& pixels);
  void finish();

 private:
  void* library_ = nullptr;  // never closed
  const VideoModule* module_ = nullptr;
  void* recorder_ = nullptr;
};

}  // namespace firedemo::capture
