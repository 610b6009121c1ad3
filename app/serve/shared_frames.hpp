#pragma once
// One live picture for many viewers. Viewers whose terminals have the same
// size and colours form a group that shares one encoding of each frame: the
// changes since the last frame, for viewers that have every frame so far, and
// the whole frame, made only when a viewer needs one (it joined, its size
// changed, or it missed a frame). Each viewer has a queue of shared chunks
// of bytes; a viewer whose queue already holds maxQueuedFrames frames when
// the next is due skips it and gets a whole frame as soon as its queue has
// drained, so a slow viewer never slows the others and holds at most about
// two frames.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal/half_block_encoder.hpp"
#include "services/screen/palette.hpp"
#include "services/screen/screen.hpp"

namespace firedemo::serve {

// A viewer's picture: the terminal's size in cells and its colours.
struct PictureKind {
  int columns = 80, rows = 24;
  bool trueColour = false;
  friend auto operator<=>(const PictureKind&, const PictureKind&) = default;
};

// Bytes sent to one viewer or many, with their telnet form (255 doubled).
class Chunk {
 public:
  enum class Kind : std::uint8_t {
    frame,     // a picture, counted against a queue's bound
    terminal,  // for the viewer's terminal, not counted
    protocol,  // telnet's own commands, sent as they are
  };
  Chunk(std::string bytes, Kind kind);
  std::string_view bytes() const { return bytes_; }
  std::string_view telnetBytes() const { return telnet_.empty() ? std::string_view(bytes_) : telnet_; }
  bool frame() const { return kind_ == Kind::frame; }

 private:
  std::string bytes_;
  std::string telnet_;  // empty when bytes_ hold no 255
  Kind kind_;
};
using ChunkPtr = std::shared_ptr<const Chunk>;

class PictureGroup {
 public:
  explicit PictureGroup(PictureKind kind);

  // The next frame: its changes are encoded now; the whole frame when asked.
  void newFrame(const Screen::Pixels& pixels, const Palette& palette);
  // What changed since the last frame; null when nothing did.
  const ChunkPtr& changes() const { return changes_; }
  // The whole of the current frame, encoded once a frame however many ask.
  const ChunkPtr& whole();

  PictureKind kind() const { return kind_; }
  int viewers = 0;

 private:
  PictureKind kind_;
  terminal::HalfBlockEncoder changesEncoder_, wholeEncoder_;
  const Screen::Pixels* pixels_ = nullptr;
  const Palette* palette_ = nullptr;
  ChunkPtr changes_, whole_;
};

class SharedFrames {
 public:
  // The group for `kind`, made when it is the first; leave() when done.
  PictureGroup& join(PictureKind kind);
  void leave(PictureGroup& group);
  // Encodes the frame for every group.
  void newFrame(const Screen::Pixels& pixels, const Palette& palette);
  std::size_t groups() const { return groups_.size(); }

 private:
  std::map<PictureKind, std::unique_ptr<PictureGroup>> groups_;
};

// What is still to be sent to one viewer: whole chunks in order, the first
// perhaps partly sent.
class FrameQueue {
 public:
  static constexpr std::size_t maxQueuedFrames = 2;

  // `telnetForm`: the chunks go out in their telnet form.
  explicit FrameQueue(bool telnetForm = false) : telnetForm_(telnetForm) {}

  // Bytes of the viewer's own (taking the terminal over, giving it back):
  // always queued.
  void push(ChunkPtr chunk);
  // The group's frame, as described above. True when a frame was queued.
  bool offer(PictureGroup& group);
  // The next frame is to be whole (a new size, a new group).
  void wantWhole() { wantWhole_ = true; }
  // Drops the frames not yet begun.
  void dropUnstartedFrames();
  // Drops every frame, the one half sent too (the viewer is leaving: what
  // gives its terminal back ends a sequence cut short).
  void dropFrames();

  bool empty() const { return chunks_.empty(); }
  // What is next to send: the rest of the first chunk.
  std::string_view next() const;
  // `n` bytes of next() went out.
  void sent(std::size_t n);
  std::size_t queuedFrames() const { return frames_; }
  long framesQueued() const { return queued_; }
  long framesSkipped() const { return skipped_; }

 private:
  std::deque<ChunkPtr> chunks_;
  std::size_t offset_ = 0;  // bytes of chunks_.front() already sent
  std::size_t frames_ = 0;  // frame chunks in chunks_
  bool telnetForm_;
  bool wantWhole_ = true;
  long queued_ = 0, skipped_ = 0;
};

}  // namespace firedemo::serve
