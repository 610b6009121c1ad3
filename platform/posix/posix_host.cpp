#include "platform/posix/posix_host.hpp"

namespace firedemo {

namespace posix {

PosixHost::PosixHost() = default;

}  // namespace posix

std::unique_ptr<Host> makeHost(std::string& whyNot) {
  // Before anything is opened: the end signals' pipe must not become
  // standard input.
  if (!posix::openClosedStandardDescriptors()) {
    whyNot = "cannot open /dev/null for a closed standard descriptor";
    return nullptr;
  }
  return std::make_unique<posix::PosixHost>();
}

}  // namespace firedemo
