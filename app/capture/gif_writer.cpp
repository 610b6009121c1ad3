/*
 * Encodes screens as GIF frames through giflib, which passes its bytes to the caller's ByteSink by
 * way of writeToSink. The GifRecorder constructor writes the header and the loop extension,
 * addFrame writes the part changedRectangle finds against previous_, and finish closes the file.
 * gif_ is null once the file is closed, by finish or by a failure, and addFrame and finish then
 * throw.
 */
#include "app/capture/gif_writer.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace firedemo::capture {
namespace {

// giflib takes a count other than length as a failed write, so a sink that refuses the data is
// reported as 0 bytes.
int writeToSink(GifFileType* gif, const GifByteType* data, int length) {
  auto* sink = static_cast<ByteSink*>(gif->UserData);
  return sink->write(data, static_cast<std::size_t>(length)) ? length : 0;
}

// GifErrorString returns null for a code it does not know.
std::string gifErrorText(int error) {
  const char* text = GifErrorString(error);
  return std::string("GIF encoder: ") + (text ? text : "unknown error");
}

}  // namespace

Rectangle changedRectangle(const Screen::Pixels& before, const Screen::Pixels& after) {
  constexpr int w = Screen::width;
  const auto rowDiffers = [&](int y) { return std::memcmp(&before[y * w], &after[y * w], w) != 0; };
  int top = 0;
  while (top < Screen::height && !rowDiffers(top)) ++top;
  // This return also protects the search for bottom, which has no limit of its own and relies on
  // some row being different.
  if (top == Screen::height) return {};
  int bottom = Screen::height - 1;
  while (!rowDiffers(bottom)) --bottom;
  // Start values that any difference replaces. Each row is searched only outside the range found
  // so far: differences at 100 to 120 in one row and 90 to 110 in the next give left 90, right
  // 120, width 31.
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const ColourIndex* b = &before[y * w];
    const ColourIndex* a = &after[y * w];
    for (int x = 0; x < left; ++x)
      if (a[x] != b[x]) {
        left = x;
        break;
      }
    for (int x = w - 1; x > right; --x)
      if (a[x] != b[x]) {
        right = x;
        break;
      }
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

GifRecorder::GifRecorder(ByteSink& sink, const Palette& palette, int delayCentiseconds)
    : delay_(delayCentiseconds) {
  int error = 0;
  gif_ = EGifOpen(&sink, writeToSink, &error);
  if (gif_ == nullptr) throw EncodeError{gifErrorText(error)};

  GifColorType colours[256];
  const auto wide = widenPalette(palette);
  for (int i = 0; i < 256; ++i) colours[i] = {wide[i].red, wide[i].green, wide[i].blue};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  if (map == nullptr) failed(E_GIF_ERR_NOT_ENOUGH_MEM);
  // Has to come before the screen descriptor, because giflib writes the version with it.
  EGifSetGifVersion(gif_, true);
  const int screenDone = EGifPutScreenDesc(gif_, Screen::width, Screen::height, 8, 0, map);  // copies the map
  // Freed before the result is tested, since failed() throws.
  GifFreeMapObject(map);
  if (screenDone != GIF_OK) failed(gif_->Error);

  static constexpr char application[] = "NETSCAPE2.0";
  static constexpr GifByteType loopForever[3] = {1, 0, 0};  // sub-block 1, loop count 0
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif_, 11, application) != GIF_OK ||
      EGifPutExtensionBlock(gif_, sizeof loopForever, loopForever) != GIF_OK ||
      EGifPutExtensionTrailer(gif_) != GIF_OK)
    failed(gif_->Error);
}

// Closes a recorder dropped before finish(). The error is ignored because a destructor must not
// throw; closing may still write to the sink.
GifRecorder::~GifRecorder() {
  if (gif_ != nullptr) {
    int ignored = 0;
    EGifCloseFile(gif_, &ignored);
  }
}

// Closes the file itself, since no destructor runs when the constructor throws. Clearing gif_
// keeps a later destructor from closing it twice.
void GifRecorder::failed(int error) {
  const std::string message = gifErrorText(error);
  if (gif_ != nullptr) {
    int ignored = 0;
    EGifCloseFile(gif_, &ignored);
  }
  gif_ = nullptr;
  throw EncodeError{message};
}

void GifRecorder::addFrame(const Screen::Pixels& pixels) {
  if (gif_ == nullptr) throw EncodeError{"GIF encoder: the file is already closed"};
  Rectangle r{0, 0, Screen::width, Screen::height};
  if (frames_ > 0) {
    // Must run before previous_ is overwritten with the new screen.
    r = changedRectangle(previous_, pixels);
    if (r.empty()) r = {0, 0, 1, 1};
  }
  // giflib takes rows as mutable, so encode from our own copy.
  previous_ = pixels;

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, length, extension) != GIF_OK ||
      EGifPutImageDesc(gif_, r.left, r.top, r.width, r.height, false, nullptr) != GIF_OK)
    failed(gif_->Error);
  // previous_ already holds the new screen here, so these are the new pixels.
  for (int y = r.top; y < r.top + r.height; ++y)
    if (EGifPutLine(gif_, &previous_[Screen::index(r.left, y)], r.width) != GIF_OK) failed(gif_->Error);
  ++frames_;
}

void GifRecorder::finish() {
  if (gif_ == nullptr) throw EncodeError{"GIF encoder: the file is already closed"};
  int error = 0;
  const int closed = EGifCloseFile(gif_, &error);
  // Cleared whatever the result, so the destructor does not close the file again.
  gif_ = nullptr;
  if (closed != GIF_OK) throw EncodeError{gifErrorText(error)};
}

}  // namespace firedemo::capture
