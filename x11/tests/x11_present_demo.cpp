// A window for the presentation test: draws a known picture, maps and
// flushes it, then reports on standard output every close request it gets.
// After the first close it repaints one square and flushes again; the
// second close ends it. Size changes are reported as they arrive. Usage: x11_present_demo TITLE
#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, 200, 120, 0,
                                      0, 0xFFFFFF);
  if (!window) {
    std::printf("no window\n");
    return 1;
  }
  XStoreName(display, window, argv[1]);
  XSelectInput(display, window, ExposureMask | StructureNotifyMask);
  Atom protocol = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &protocol, 1);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, 0xFF0000);
  XFillRectangle(display, window, gc, 0, 0, 100, 120);
  XSetForeground(display, gc, 0x0000FF);
  XFillRectangle(display, window, gc, 100, 0, 100, 120);
  XSetForeground(display, gc, 0x00FF00);
  XFillRectangle(display, window, gc, 20, 20, 10, 10);
  XMapWindow(display, window);
  XFlush(display);
  std::printf("ready\n");
  std::fflush(stdout);

  int closes = 0;
  while (closes < 2) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ConfigureNotify) {
      std::printf("configure %d %d\n", event.xconfigure.width, event.xconfigure.height);
      std::fflush(stdout);
    }
    if (event.type != ClientMessage) continue;
    ++closes;
    std::printf("close %d %s\n", closes,
                Atom(event.xclient.data.l[0]) == protocol ? "protocol" : "other");
    if (closes == 1) {
      XSetForeground(display, gc, 0xFFFF00);
      XFillRectangle(display, window, gc, 20, 20, 10, 10);
      XFlush(display);
      std::printf("flushed\n");
    }
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
