#pragma once
// The video encoders as a module that firedemo-capture loads only for
// --video, so the other outputs never load FFmpeg's libraries and the codecs
// they bring. The module's one entry point gives this table; no exception
// crosses it.

#include <string>

#include "app/capture/byte_sink.hpp"
#include "app/capture/enlargement.hpp"
#include "app/capture/video_format.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::capture {

// Changes whenever the table or a type it passes changes.
inline constexpr int videoModuleVersion = 1;

struct VideoModule {
  int version;
  // A recorder as VideoRecorder's constructor makes it, or null with `error` set.
  void* (*open)(SeekableSink& sink, VideoFormat format, Enlargement size, FrameRate rate, const Palette& palette,
                EncodeError& error);
  // As VideoRecorder's; false with `error` set.
  bool (*addFrame)(void* recorder, const Screen::Pixels& pixels, EncodeError& error);
  bool (*finish)(void* recorder, EncodeError& error);
  void (*close)(void* recorder);
};

}  // namespace firedemo::capture

// The module's entry point, looked up by this name.
inline constexpr char videoModuleEntry[] = "firedemo_video_module";
extern "C" const firedemo::capture::VideoModule* firedemo_video_module();
