#pragma once
// The keys of a terminal in raw mode. The keyboard buffer holds 15 keys; a
// key typed while it is full is dropped, as a PC keyboard buffer drops it
// and the window's keys are (KeystrokeQueue). While no more bytes wait in
// the terminal than the buffer has room for keys, the terminal's own input
// queue is the type-ahead: a key is taken from it only when the buffer is
// empty, and no further than its own bytes, so whatever was typed after the
// key that ends the program stays there for the next program to read. Once
// more wait, all of them are taken in, and the keys beyond the buffer's room
// are dropped. A terminal that hangs up (its input at an end, or failing
// with EIO) is noticed, as a hang-up signal would be.

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.hpp"
#include "services/display.hpp"
#include "services/input/keystroke.hpp"

namespace firedemo::terminal {

class TerminalKeys {
 public:
  explicit TerminalKeys(int fd) : fd_(fd) {}

  // Moves a key into the buffer when it is empty, or every key waiting
  // when more bytes wait than it has room for (those it has no room for are
  // dropped); never waits, and reads no more than a frame's budget of bytes
  // (replies that keep coming are read over the next frames). A lone Esc is
  // the Esc key once no further byte came for 50 ms.
  void collect(KeystrokeQueue& buffer);

  // The terminal hung up: no key will ever come.
  bool hungUp() const { return hungUp_; }

  // Queries went out: reads until the terminal's replies have come (the
  // device attributes, last), the deadline or an end signal, whatever keeps
  // arriving. Keys typed meanwhile are
  // decoded and kept for collect; replies, even late ones, never become keys.
  void awaitReplies(std::chrono::steady_clock::time_point deadline);
  const TerminalReplies& replies() const { return decoder_.replies(); }
  // Before the sizes are asked again: the earlier answers are forgotten.
  void forgetSizes() { decoder_.forgetSizes(); }

 private:
  enum class Read { none, bytes, hungUp };
  // The bytes waiting, without waiting for any: up to a chunk with `chunk`
  // or inside a reply string, else one.
  std::string_view readSome(Read& got, bool chunk = false);

  int fd_;
  TerminalKeyDecoder decoder_;
  std::vector<Keystroke> decoded_;  // decoded, not yet in the keyboard buffer
  std::chrono::steady_clock::time_point lastByte_{};
  char chunk_[4096];
  bool hungUp_ = false;
};

// A display that shows nothing and reads the keys of the terminal `inputFd`
// in raw mode (its modes given back at the end, and on a crash or a stop
// from outside, as the terminal display does): no display, keys as usual.
std::unique_ptr<Display> makeTerminalKeysDisplay(int inputFd);

}  // namespace firedemo::terminal
