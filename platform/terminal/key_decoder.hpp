#pragma once
// Turns the bytes a terminal sends for keys into PC keystrokes: characters
// and control codes, UTF-8 characters of code page 437, Alt with a key
// (Esc and the key's character), and the xterm, VT and Linux-console escape
// sequences of the function, cursor and editing keys.

#include <cstdint>
#include <string_view>
#include <vector>

#include "services/input/keystroke.hpp"

namespace firedemo::terminal {

class TerminalKeyDecoder {
 public:
  // Decodes what it can of `bytes`, appending keystrokes to `out`; an
  // incomplete sequence at the end stays pending for the next call.
  void feed(std::string_view bytes, std::vector<Keystroke>& out);

  // No further byte came within the lone-Esc wait: a pending Esc alone is the
  // Esc key (code 27, scan 1), Esc O and Esc [ alone are Alt with O and [;
  // any other incomplete sequence is dropped.
  void timeout(std::vector<Keystroke>& out);

  // True while bytes of an incomplete sequence are held.
  bool pending() const { return state_ != State::ground; }

 private:
  enum class State : std::uint8_t { ground, escape, csi, ss3, linuxFunction, utf8 };

  void ground(std::uint8_t byte, std::vector<Keystroke>& out);
  void escape(std::uint8_t byte, std::vector<Keystroke>& out);
  void sequence(std::uint8_t byte, std::vector<Keystroke>& out);
  void utf8(std::uint8_t byte, std::vector<Keystroke>& out);
  void finishSequence(std::uint8_t final, std::vector<Keystroke>& out);

  static constexpr int maxParameterBytes = 16;

  State state_ = State::ground;
  // Parameter and intermediate bytes of the sequence being read.
  char parameters_[maxParameterBytes]{};
  int parameterCount_ = 0;
  bool overlong_ = false;      // more parameter bytes than kept: consumed, yields nothing
  bool intermediate_ = false;  // an intermediate byte came: no key uses one
  // The UTF-8 character being read.
  std::uint32_t codePoint_ = 0;
  int continuationBytes_ = 0;
  std::uint32_t minimumCodePoint_ = 0;
};

}  // namespace firedemo::terminal
