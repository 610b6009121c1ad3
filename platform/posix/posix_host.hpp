#pragma once
// The host on a POSIX system: closed standard descriptors opened on the null
// device first, Ctrl-C a key like any other, SIGTERM and SIGHUP requests to
// end that cut short whatever the program waits for (SIGHUP found ignored, as
// under nohup, stays so), and every other signal that ends the process
// giving the terminal back first.

#include "platform/posix/console.hpp"
#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"
#include "services/runtime/host.hpp"

namespace firedemo::posix {

class PosixHost final : public Host {
 public:
  PosixHost();
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  bool sleepUntil(std::chrono::steady_clock::time_point deadline) override {
    return posix::sleepUntil(deadline);
  }
  bool endRequested() const override { return EndSignals::received() != 0; }
  Console& console() override { return console_; }
  ByteSource& standardInput() override { return input_; }
  bool inputIsNullDevice() const override { return standardInputIsNullDevice(); }

 private:
  ScopedSignalAction ignoreInterrupt_{SIGINT, SIG_IGN};
  EndSignals endSignals_{SIGTERM, SIGHUP};
  PosixConsole console_;
  StdinByteSource input_;
};

}  // namespace firedemo::posix
