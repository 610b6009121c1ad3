// The module's side of the table: VideoRecorder behind plain functions.

#include "app/capture/video_module.hpp"

#include <new>

#include "app/capture/video_writer.hpp"

namespace firedemo::capture {
namespace {

// Runs step and turns an EncodeError or a failed allocation into false with error set; on success
// error is left alone.
template <typename Step>
bool guarded(EncodeError& error, Step step) {
  try {
    step();
    return true;
  } catch (const EncodeError& e) {
    error = e;
  } catch (const std::bad_alloc&) {
    error = {"video encoder: out of memory", true};
  }
  return false;
}

void* open(SeekableSink& sink, VideoFormat format, Enlargement size, FrameRate rate, const Palette& palette,
           EncodeError& error) {
  VideoRecorder* recorder = nullptr;
  // If the constructor throws, the assignment never happens, so recorder stays null and tells the
  // caller to read error.
  guarded(error, [&] { recorder = new VideoRecorder(sink, format, size, rate, palette); });
  return recorder;
}

bool addFrame(void* recorder, const Screen::Pixels& pixels, EncodeError& error) {
  return guarded(error, [&] { static_cast<VideoRecorder*>(recorder)->addFrame(pixels); });
}

bool finish(void* recorder, EncodeError& error) {
  return guarded(error, [&] { static_cast<VideoRecorder*>(recorder)->finish(); });
}

// Closing does not finish the video: the trailer is written only if finish ran before this.
void close(void* recorder) { delete static_cast<VideoRecorder*>(recorder); }

constexpr VideoModule table{videoModuleVersion, open, addFrame, finish, close};

}  // namespace
}  // namespace firedemo::capture

// C linkage keeps the name unmangled and default visibility exports it, so dlsym can find it by
// the string in videoModuleEntry.
extern "C" __attribute__((visibility("default"))) const firedemo::capture::VideoModule* firedemo_video_module() {
  return &firedemo::capture::table;
}
