#pragma once
// Frames of the screen as a video, encoded and muxed by FFmpeg's libraries as
// they come: H.264 in MP4, VP9 in WebM or FFV1 in Matroska.

#include <cstdint>
#include <memory>

#include "app/capture/byte_sink.hpp"
#include "app/capture/enlargement.hpp"
#include "app/capture/video_format.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::capture {

// Every frame at the same size (enlarged as the PNG is: nearest neighbour,
// the aspect by repeated rows), one video frame a screen frame at `rate`, so
// the video lasts frames / rate seconds. The palette is widened by the
// shared 6-to-8-bit rule and converted by libswscale:
// - mp4 and webm: 4:2:0 (yuv420p), BT.709 matrix, primaries and transfer,
//   limited range, chroma sited left, all written into the stream;
//   near-lossless quality (H.264 CRF 12, VP9 CRF 12), a key frame every 5 s;
//   MP4 with its index at the front (+faststart);
// - mkv: FFV1 version 3 on RGB (bgr0), lossless, every frame a key
//   frame, slice checksums, sRGB signalled.
// Encoding uses a fixed number of threads and bit-exact conversions with no
// time stamps or random identifiers, so the same frames always give the
// same bytes, whatever the machine's core count.
class VideoRecorder {
 public:
  // Writes the header; throws EncodeError. The sink must outlive the
  // recorder; a write failure is the sink's to report.
  VideoRecorder(SeekableSink& sink, VideoFormat format, Enlargement size, FrameRate rate, const Palette& palette);
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Throws EncodeError.
  void addFrame(const Screen::Pixels& pixels);

  // Drains the encoder and writes the trailer; throws EncodeError. Nothing
  // may follow.
  void finish();

  long frames() const { return frames_; }

 private:
  struct Codec;
  std::unique_ptr<Codec> codec_;
  long frames_ = 0;
};

// 4:2:0 needs even sizes, and every enlargement of the screen has them.
static_assert(Screen::width % 2 == 0 && Screen::height % 2 == 0 && Screen::aspectHeight % 2 == 0);

}  // namespace firedemo::capture
