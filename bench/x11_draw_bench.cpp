// Prints how fast the Win32 layer draws, presents and reads back a window of
// the application's default size. A benchmark, not a test: it asserts nothing.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

// Calls body with i from 0 to count - 1 and prints the mean: 0.05 s over 20000 calls is 2.50 us.
// Nothing is flushed before the clock stops, so work the library defers past a call is missing
// from that row.
void measure(const char* what, int count, const std::function<void(int)>& body) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) body(i);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-34s %8d calls %10.2f us/call\n", what, count, seconds * 1e6 / count);
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 20, 20, 960, 384, 0, 0,
                                      0xFFFFFF);
  if (!window) {
    std::printf("no window\n");
    return 1;
  }
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  GC wide = XCreateGC(display, window, 0, nullptr);
  XSetLineAttributes(display, wide, 3, LineSolid, CapRound, JoinRound);
  GC clipped = XCreateGC(display, window, 0, nullptr);
  XRectangle clip = {100, 100, 400, 200};
  XSetClipRectangles(display, clipped, 0, 0, &clip, 1, Unsorted);

  // The moduli keep the whole rectangle inside the 960x384 window: its far edges reach at most 899
  // + 40 = 939 and 359 + 20 = 379.
  measure("XFillRectangle 40x20", 20000,
          [&](int i) { XFillRectangle(display, window, gc, i % 900, i % 360, 40, 20); });
  // The clip spans x 100 to 499 and y 100 to 299, so the row mixes cases: i = 0 falls wholly
  // outside it, i = 150 wholly inside.
  measure("XFillRectangle 40x20, clipped", 20000,
          [&](int i) { XFillRectangle(display, window, clipped, i % 900, i % 360, 40, 20); });
  // The slope changes with i: 0 gives the falling diagonal, 192 a nearly flat line, 383 the rising
  // diagonal.
  measure("XDrawLine width 1", 20000,
          [&](int i) { XDrawLine(display, window, gc, 0, i % 384, 959, 383 - i % 384); });
  measure("XDrawLine width 3, round caps", 20000,
          [&](int i) { XDrawLine(display, window, wide, 0, i % 384, 959, 383 - i % 384); });
  // Arc angles count in 64ths of a degree, so this is a quarter circle.
  measure("XFillArc 30x30 pie", 20000,
          [&](int i) { XFillArc(display, window, gc, i % 900, i % 350, 30, 30, 0, 90 * 64); });
  measure("XClearWindow 960x384", 2000, [&](int) { XClearWindow(display, window); });
  measure("XFlush (present 960x384)", 2000, [&](int) { XFlush(display); });
  // Each call returns a newly allocated image, so it is destroyed inside the timed body; the row
  // includes that cost.
  measure("XGetImage 960x384", 500, [&](int) {
    XDestroyImage(XGetImage(display, window, 0, 0, 960, 384, AllPlanes, ZPixmap));
  });
  XCloseDisplay(display);
  return 0;
}
