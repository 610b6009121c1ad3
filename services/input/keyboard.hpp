#pragma once
// The key poll: never waits; yields "", one character, or code 0 and a scan
// code for a recognised extended key.

#include <cstdint>
#include <string>

#include "services/input/keystroke.hpp"
#include "services/text/text_type.hpp"

namespace firedemo {

// Standard input when it is not a terminal: one byte per poll.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  struct Read {
    enum class Kind { byte, end, failed } kind;
    std::uint8_t byte = 0;
    std::string problem;  // why, when failed
  };
  // The next byte, the end of the input, or a failure to read it.
  virtual Read readByte() = 0;
};

// Whether an extended key's scan code is one the poll passes on.
bool isRecognisedExtendedKey(std::uint8_t scan);

// Bytes ordered as unsigned over the shorter length, then by length.
int compareStrings(const Text& a, const Text& b);

class Keyboard {
 public:
  // With `redirected` set, keys come from it and the buffer is not read.
  explicit Keyboard(ByteSource* redirected = nullptr) : redirected_(redirected) {}
  // From now on keys come from `redirected` (nullptr: from the buffer).
  void readFrom(ByteSource* redirected) { redirected_ = redirected; }

  Text pollKey();
  KeystrokeQueue& buffer() { return buffer_; }

  // Redirected input: open, or ended or failed at a poll (which then gave "").
  enum class Input { open, ended, failed };
  Input input() const { return input_; }
  const std::string& inputProblem() const { return inputProblem_; }

 private:
  ByteSource* redirected_;
  KeystrokeQueue buffer_;
  Input input_ = Input::open;
  std::string inputProblem_;
};

}  // namespace firedemo
