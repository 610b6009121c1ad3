// The end of the program: the run-time error report's exact bytes, the
// prompt, the display put back, and the exit status.

#include <gtest/gtest.h>

#include "platform/headless/headless_display.hpp"
#include "services/runtime/run_time_error.hpp"
#include "services/runtime/run_program.hpp"
#include "services/screen/screen.hpp"
#include "services/text/text.hpp"

namespace firedemo {
namespace {

// Runs small program bodies through runProgram and checks what reaches the console, the exit
// status and whether the display was restored. FakeConsole answers the terminal questions from two
// flags and gathers both streams in strings, so order and exact bytes can be compared. A body ends
// by returning true, returning false or raising a run-time error, and the tests cover all three
// ways out.
struct FakeConsole final : Console {
  FakeConsole(bool in, bool out) : inTerminal(in), outTerminal(out) {}
  bool inputIsTerminal() const override { return inTerminal; }
  bool outputIsTerminal() const override { return outTerminal; }
  void writeOutput(std::string_view b) override { output += b; }
  void writeError(std::string_view l) override { error += l; }
  // The marker goes into the same string as the output, so a test sees that the wait falls between
  // the prompt and the closing line end.
  void pauseThenAwaitKey() override {
    ++prompts;
    output += "<key>";
  }
  bool inTerminal, outTerminal;
  std::string output, error;
  int prompts = 0;
};

TEST(RunTimeErrorReport, ExactBytes) {
  // The failing operation sets the address, as plot gives 0000:0002, and code 200 shows the
  // wording for an error without a message of its own.
  EXPECT_EQ(runTimeErrorReport(5, FailingOperation::setScreenMode),
            "\r\nIllegal function call in module FIREDEMO at address 0000:0001\r\n");
  EXPECT_EQ(runTimeErrorReport(6, FailingOperation::roundToInteger),
            "\r\nOverflow in module FIREDEMO at address 0000:0007\r\n");
  EXPECT_EQ(runTimeErrorReport(200, FailingOperation::plot),
            "\r\nUnprintable error in module FIREDEMO at address 0000:0002\r\n");
}

TEST(RunProgram, ErrorIsReportedThenPromptedOnlyOnTerminals) {
  struct Case {
    bool in, out;
    const char* output;
  };
  const std::string report = "\r\nIllegal function call in module FIREDEMO at address 0000:0004\r\n";
  const Case cases[] = {
      {true, true, "\r\nHit any key to return to system<key>\r\n"},
      {true, false, ""},
      {false, true, ""},
      {false, false, ""},
  };
  for (const Case& c : cases) {
    headless::HeadlessDisplay display;
    Screen screen(display);
    FakeConsole console(c.in, c.out);
    const int status = runProgram(display, console, [&] {
      screen.setScreenMode(13);
      // Row 0 is refused with an illegal function call. The mode is set first, so there is an
      // opened display to put back.
      setCursor(screen, 0, 1);
      return true;
    });
    EXPECT_EQ(status, exitRunTimeError);
    // The report is expected in every case, the prompt just when both ends are terminals.
    EXPECT_EQ(console.output, report + c.output) << c.in << c.out;
    EXPECT_TRUE(display.restored());
  }
}

TEST(RunProgram, ErrorDetailGoesToStandardError) {
  headless::HeadlessDisplay display;
  FakeConsole console(false, false);
  // The return type is spelled out because a body without a return statement would be deduced as
  // void.
  const int status = runProgram(display, console, []() -> bool {
    raiseRunTimeError(RunTimeErrorCode::IllegalFunctionCall, FailingOperation::setScreenMode, "no window");
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console.error, "firedemo: no window\n");
  EXPECT_FALSE(display.restored());  // never opened: nothing to put back
}

TEST(RunProgram, NormalEndIsSilentWithStatusZero) {
  headless::HeadlessDisplay display;
  Screen screen(display);
  // Both ends are terminals, so a missing prompt is due to the normal end.
  FakeConsole console(true, true);
  const int status = runProgram(display, console, [&] {
    screen.setScreenMode(13);
    return true;
  });
  EXPECT_EQ(status, exitNormal);
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(console.prompts, 0);
  EXPECT_TRUE(display.restored());
}

// Redirected input that cannot be read: reported by the run itself, then
// status 1 without the report or the prompt.
TEST(RunProgram, FailedRunEndsWithStatusOne) {
  headless::HeadlessDisplay display;
  Screen screen(display);
  FakeConsole console(true, true);
  const int status = runProgram(display, console, [&] {
    screen.setScreenMode(13);
    return false;
  });
  EXPECT_EQ(status, exitRunTimeError);
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(console.prompts, 0);
  // A false result must still put the display back, as the mode was already set.
  EXPECT_TRUE(display.restored());
}

}  // namespace
}  // namespace firedemo
