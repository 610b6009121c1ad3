#pragma once
// Standard input and output of a POSIX process for the runtime, and standard
// input as the key poll's byte source when it is not a terminal.

#include <optional>

#include "services/input/keyboard.hpp"
#include "services/runtime/run_program.hpp"

namespace firedemo::posix {

class PosixConsole final : public Console {
 public:
  PosixConsole();  // takes the terminal flags once
  bool inputIsTerminal() const override { return inputTerminal_; }
  bool outputIsTerminal() const override { return outputTerminal_; }
  void writeOutput(std::string_view bytes) override;
  void writeError(std::string_view line) override;
  void pauseThenAwaitKey() override;

 private:
  bool inputTerminal_;
  bool outputTerminal_;
};

// Reads standard input one byte at a time, unbuffered, so nothing is taken
// from it beyond what the polls used.
class StdinByteSource final : public ByteSource {
 public:
  Read readByte() override;
};

// Opens the null device on each of descriptors 0, 1 and 2 that is closed,
// before the program opens anything else: otherwise the first pipe or file
// it opens takes that number, and standard input reads the program's own
// pipe or a message lands in an output file. A closed standard input then
// reads as an empty one. False when the null device cannot be opened.
bool openClosedStandardDescriptors();

// Whether standard input is the null device (as a desktop launcher starts a
// program) or closed.
bool standardInputIsNullDevice();

}  // namespace firedemo::posix
