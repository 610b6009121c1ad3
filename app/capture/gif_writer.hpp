#pragma once
// Frames of the screen as a looping animated GIF, written as they come.

#include <cstdint>

#include "app/capture/byte_sink.hpp"
#include "services/screen/screen.hpp"

struct GifFileType;

namespace firedemo::capture {

struct Rectangle {
  int left = 0, top = 0, width = 0, height = 0;
  bool empty() const { return width == 0 || height == 0; }
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// The smallest rectangle holding every pixel that differs; empty if none.
Rectangle changedRectangle(const Screen::Pixels& before, const Screen::Pixels& after);

// A GIF89a of 320 x 200 with the palette as its global 256-colour table and
// a NETSCAPE2.0 extension that loops it forever. Every frame has a graphics
// control extension with the delay and "leave in place" disposal. The first
// frame is the whole screen; each later one only the rectangle that changed
// since the frame before (a single pixel when nothing changed, so every
// frame keeps its place in time).
class GifRecorder {
 public:
  // Writes the header; throws EncodeError. The sink must outlive the recorder.
  GifRecorder(ByteSink& sink, const Palette& palette, int delayCentiseconds);
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Throws EncodeError.
  void addFrame(const Screen::Pixels& pixels);

  // Writes the trailer and closes; throws EncodeError. Nothing may follow.
  void finish();

  long frames() const { return frames_; }

 private:
  [[noreturn]] void failed(int error);

  GifFileType* gif_ = nullptr;
  int delay_;
  long frames_ = 0;
  Screen::Pixels previous_{};
};

}  // namespace firedemo::capture
