#pragma once
// The key poll: never waits; yields "", one character, or code 0 and a scan
// code for a recognised extended key.

#include <cstdint>
#include <optional>
#include <string>

#include "services/input/keystroke.hpp"

namespace firedemo {

using Text = std::string;

// Called by every key poll before it looks for a key: the program presents
// the frame there, keeps its pace and moves the display's keystrokes into the
// buffer. It may throw ProgramEnd to end the program normally.
class KeyPollHook {
 public:
  virtual ~KeyPollHook() = default;
  virtual void beforePoll(KeystrokeQueue& buffer) = 0;
};

// Standard input when it is not a terminal: one byte per poll.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, or nothing at the end of the input.
  virtual std::optional<std::uint8_t> readByte() = 0;
};

// Whether an extended key's scan code is one the poll passes on.
bool isRecognisedExtendedKey(std::uint8_t scan);

// Bytes ordered as unsigned over the shorter length, then by length.
int compareStrings(const Text& a, const Text& b);

class Keyboard {
 public:
  // With `redirected` set, keys come from it and the buffer is not read.
  Keyboard(KeyPollHook& hook, ByteSource* redirected = nullptr)
      : hook_(hook), redirected_(redirected) {}

  // Throws ProgramEnd when redirected input is exhausted.
  Text pollKey();

  KeystrokeQueue& buffer() { return buffer_; }

 private:
  KeyPollHook& hook_;
  ByteSource* redirected_;
  KeystrokeQueue buffer_;
};

}  // namespace firedemo
