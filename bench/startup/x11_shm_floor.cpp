// The floor for a window's steady cost: a plain X11 program that opens a
// WIDTH x HEIGHT window and, 10 times a second, writes every pixel of a
// shared-memory image of that size and puts it into the window. Run by
// bench/window-cost beside the demo; ended with SIGTERM.
//
//   x11_shm_floor WIDTH HEIGHT

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int width = argc == 3 ? std::atoi(argv[1]) : 0;
  const int height = argc == 3 ? std::atoi(argv[2]) : 0;
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    std::fputs("usage: x11_shm_floor WIDTH HEIGHT (1 to 16384 each)\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || !XShmQueryExtension(display)) {
    std::fputs("x11_shm_floor: cannot open the display, or it has no shared memory\n", stderr);
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0,
                                            BlackPixel(display, screen));
  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, nullptr, &segment, width,
                                  height);
  segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  if (segment.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &segment)) {
    std::fputs("x11_shm_floor: no shared-memory image\n", stderr);
    return 1;
  }
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);  // gone with the last detach
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event; XNextEvent(display, &event), event.type != MapNotify;) {
  }
  const GC gc = DefaultGC(display, screen);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (std::uint32_t frame = 0;; ++frame) {
    // A picture that changes every frame and has no black pixel.
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
      const std::uint32_t colour = 0xFF000080u | ((static_cast<std::uint32_t>(y) + frame) & 0xFFu) << 16;
      for (int x = 0; x < width; ++x) row[x] = colour | (static_cast<std::uint32_t>(x) & 0xFFu) << 8;
    }
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, width, height, False);
    XSync(display, False);  // the server has read the image before it is written again
    next.tv_nsec += 100'000'000;
    if (next.tv_nsec >= 1'000'000'000) next.tv_nsec -= 1'000'000'000, ++next.tv_sec;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}
