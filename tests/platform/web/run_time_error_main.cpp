// A screen mode the screen refuses, in the build without exceptions: the
// report must come out and the program must stop there.

#include <cstdio>
#include <string>

#include "services/display.hpp"
#include "services/screen/screen.hpp"

namespace {

class NoDisplay final : public firedemo::Display {
 public:
  bool openMode(std::string&) override { return true; }
  void present(const firedemo::Screen&) override {}
  void collectKeys(firedemo::KeystrokeQueue&) override {}
  void restore() override {}
};

}  // namespace

int main() {
  NoDisplay display;
  firedemo::Screen screen(display);
  screen.setScreenMode(12);
  std::puts("not stopped");
  return 0;
}
