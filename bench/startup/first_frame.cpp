// Runs a program that opens a window on $DISPLAY and measures the time from
// exec to the first pixel that is not black in a new top-level window, and
// the program's peak resident memory:
//
//   first_frame PROGRAM [ARGS...]
//
// prints "<milliseconds> <peak KiB>". The window is found among the root's
// children that were not there before; one column of it is read every
// 0.5 ms. The program is then ended with SIGTERM and its peak memory read
// from wait4. Gives up after 10 s (exit 1).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

namespace {

int ignoreErrors(Display*, XErrorEvent*) { return 0; }  // windows come and go between the calls

std::set<Window> topLevel(Display* d) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  std::set<Window> out;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) != 0) {
    out.insert(children, children + n);
    XFree(children);
  }
  return out;
}

// Whether a viewable window shows a pixel that is not black in its middle column.
bool showsPicture(Display* d, Window w) {
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable || a.width < 2 || a.height < 2) return false;
  XImage* image = XGetImage(d, w, a.width / 2, 0, 1, static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool lit = false;
  for (int y = 0; y < a.height && !lit; ++y) lit = (XGetPixel(image, 0, y) & 0xffffffu) != 0;
  XDestroyImage(image);
  return lit;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: first_frame PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fputs("first_frame: cannot open the display\n", stderr);
    return 2;
  }
  XSetErrorHandler(ignoreErrors);
  const std::set<Window> before = topLevel(d);
  using SteadyClock = std::chrono::steady_clock;
  const auto start = SteadyClock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  double ms = -1;
  while (SteadyClock::now() - start < std::chrono::seconds(10) && ms < 0) {
    for (const Window w : topLevel(d)) {
      if (before.contains(w) || !showsPicture(d, w)) continue;
      ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
      break;
    }
    if (ms < 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (ms < 0) {
    std::fputs("first_frame: no picture within 10 s\n", stderr);
    return 1;
  }
  std::printf("%.1f %ld\n", ms, usage.ru_maxrss);
  return 0;
}
