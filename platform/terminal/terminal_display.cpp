#include "platform/terminal/terminal_display.hpp"

namespace firedemo {
namespace {

class UnavailableTerminal final : public Display {
 public:
  bool openMode(std::string& whyNot) override {
    whyNot = "this build has no terminal display";
    return false;
  }
  void present(const Screen&) override {}
  void collectKeys(KeystrokeQueue&) override {}
  void restore() override {}
};

}  // namespace

std::unique_ptr<Display> makeTerminalDisplay(const TerminalOptions&) { return std::make_unique<UnavailableTerminal>(); }

}  // namespace firedemo
