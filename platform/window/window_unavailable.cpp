// The window display of a build without SDL2: it never opens.

#include "platform/window/window_display.hpp"

namespace firedemo::window {
namespace {

class UnavailableWindow final : public Display {
 public:
  bool openMode(std::string& whyNot) override {
    whyNot = "this build has no window display";
    return false;
  }
  void present(const Screen&) override {}
  void collectKeys(KeystrokeQueue&) override {}
  void restore() override {}
};

}  // namespace

std::unique_ptr<Display> makeWindowDisplay(const WindowOptions&) { return std::make_unique<UnavailableWindow>(); }

}  // namespace firedemo::window
