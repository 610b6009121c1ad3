// The floor for a window's start-up: a plain X11 program that opens a
// 320 x 200 window, puts one picture into it with XPutImage and waits to be
// ended. Run by tools/measure-startup beside the demo.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("x11_reference: cannot open the display\n", stderr);
    return 1;
  }
  constexpr int width = 320, height = 200;
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0,
                                            BlackPixel(display, screen));
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  // A picture with no black pixel: a red and green gradient.
  auto* pixels = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[y * width + x] = 0xff000000u | (x * 255 / width) << 16 | 0x80u << 8;
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                               reinterpret_cast<char*>(pixels), width, height, 32, 0);
  const GC gc = DefaultGC(display, screen);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);  // SIGTERM from the measuring program ends it
    if (event.type == Expose && event.xexpose.count == 0) {
      XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
      XFlush(display);
    }
  }
}
