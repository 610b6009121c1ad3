/*
 * Turns each new picture into byte chunks and hands them to the viewers' queues.
 * SharedFrames::newFrame comes first for a frame: every group encodes its changes and forgets its
 * last whole frame. FrameQueue::offer then picks one of the two forms for its viewer, and next()
 * and sent() drain the queue in turn. Chunks are shared by pointer, so a group can move on while a
 * slow queue still holds older ones.
 */
#include "app/serve/shared_frames.hpp"

#include <algorithm>

namespace firedemo::serve {

Chunk::Chunk(std::string bytes, Kind kind) : bytes_(std::move(bytes)), kind_(kind) {
  // The pictures are ASCII and UTF-8, which never hold 255; anything else
  // but telnet's own commands has it doubled over telnet.
  if (kind_ == Kind::protocol || bytes_.find('\xff') == std::string::npos) return;
  for (const char c : bytes_) {
    telnet_ += c;
    if (c == '\xff') telnet_ += c;
  }
}

PictureGroup::PictureGroup(PictureKind kind)
    : kind_(kind),
      changesEncoder_(kind.columns, kind.rows, kind.trueColour),
      wholeEncoder_(kind.columns, kind.rows, kind.trueColour) {
  changesEncoder_.setSelfContainedFrames(true);
  wholeEncoder_.setSelfContainedFrames(true);
}

// Keeps only pointers, which whole() reads later: pixels and palette must stay alive and unchanged
// until the next call.
void PictureGroup::newFrame(const Screen::Pixels& pixels, const Palette& palette) {
  pixels_ = &pixels;
  palette_ = &palette;
  whole_.reset();
  const std::string& bytes = changesEncoder_.encode(pixels, palette);
  changes_ = bytes.empty() ? nullptr : std::make_shared<const Chunk>(bytes, Chunk::Kind::frame);
}

const ChunkPtr& PictureGroup::whole() {
  if (!whole_ && pixels_) {
    // Uses its own encoder, so a full redraw here leaves the state of changesEncoder_ alone.
    wholeEncoder_.redrawAll();
    whole_ = std::make_shared<const Chunk>(wholeEncoder_.encode(*pixels_, *palette_), Chunk::Kind::frame);
  }
  return whole_;
}

PictureGroup& SharedFrames::join(PictureKind kind) {
  auto& group = groups_[kind];
  if (!group) group = std::make_unique<PictureGroup>(kind);
  ++group->viewers;
  return *group;
}

void SharedFrames::leave(PictureGroup& group) {
  // When the last viewer leaves, the group is destroyed, so `group` must not be used afterwards.
  if (--group.viewers > 0) return;
  groups_.erase(group.kind());
}

void SharedFrames::newFrame(const Screen::Pixels& pixels, const Palette& palette) {
  for (auto& [kind, group] : groups_) group->newFrame(pixels, palette);
}

void FrameQueue::push(ChunkPtr chunk) {
  if (chunk->frame()) {
    ++frames_;
    ++queued_;
  }
  chunks_.push_back(std::move(chunk));
}

bool FrameQueue::offer(PictureGroup& group) {
  if (wantWhole_) {
    // Frames not yet begun are of no use under a whole one (they count as
    // skipped); one begun is finished first.
    const std::size_t before = frames_;
    dropUnstartedFrames();
    skipped_ += static_cast<long>(before - frames_);
    if (frames_ > 0 || !group.whole()) {
      ++skipped_;
      return false;
    }
    wantWhole_ = false;
    push(group.whole());
    return true;
  }
  if (!group.changes()) return false;
  if (frames_ >= maxQueuedFrames) {
    ++skipped_;
    // Later changes build on the frame this viewer missed, so only a whole one can follow.
    wantWhole_ = true;
    return false;
  }
  push(group.changes());
  return true;
}

void FrameQueue::dropUnstartedFrames() {
  const auto begun = chunks_.begin() + (offset_ > 0 ? 1 : 0);
  const auto kept = std::stable_partition(begun, chunks_.end(), [](const ChunkPtr& c) { return !c->frame(); });
  frames_ -= static_cast<std::size_t>(chunks_.end() - kept);
  chunks_.erase(kept, chunks_.end());
}

void FrameQueue::dropFrames() {
  if (!chunks_.empty() && offset_ > 0 && chunks_.front()->frame()) {
    chunks_.pop_front();
    --frames_;
    offset_ = 0;
  }
  dropUnstartedFrames();
}

std::string_view FrameQueue::next() const {
  if (chunks_.empty()) return {};
  const Chunk& c = *chunks_.front();
  return (telnetForm_ ? c.telnetBytes() : c.bytes()).substr(offset_);
}

// offset_ counts bytes in the form next() returns, doubled 255s included. With 10 bytes left of
// the first chunk, sent(14) removes it and leaves offset_ at 4 in a longer second one.
void FrameQueue::sent(std::size_t n) {
  while (n > 0 && !chunks_.empty()) {
    const std::size_t left = next().size();
    if (n < left) {
      offset_ += n;
      return;
    }
    n -= left;
    if (chunks_.front()->frame()) --frames_;
    chunks_.pop_front();
    offset_ = 0;
  }
}

}  // namespace firedemo::serve
