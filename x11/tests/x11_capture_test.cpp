// TSLXGetWindowImage in both builds: a window that lies mostly off the screen
// is read back whole, with what was drawn into its off-screen part. On Linux
// X keeps nothing of that part unless the window's contents are kept
// (TSLXKeepWindowContents, Composite); a plain XGetImage fails there.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>


#include "tests/support/wait.h"
#include "tslx.h"

namespace {

TEST(Capture, WindowOffTheScreenIsReadWhole) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const int screen = TSLXDefaultScreen(display);
  const int screen_width = TSLXDisplayWidth(display, screen);
  const int screen_height = TSLXDisplayHeight(display, screen);
  constexpr int kWidth = 300, kHeight = 200;
  // Only its top-left 120 x 80 pixels lie on the screen.
  const Window window =
      XCreateSimpleWindow(display, TSLXRootWindow(display, screen), screen_width - 120,
                          screen_height - 80, kWidth, kHeight, 1, 0, 0xFFFFFF);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(TSLXKeepWindowContents(display, window), 1);
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  XEvent event;
  XNextEvent(display, &event);  // the first Expose
  // Some window managers move a new window; put it back beyond the edge.
  XMoveWindow(display, window, screen_width - 120, screen_height - 80);
  XSync(display, False);

  GC gc = TSLXDefaultGC(display, screen);
  XSetForeground(display, gc, 0xFF0000);
  XFillRectangle(display, window, gc, 0, 0, kWidth, kHeight);
  XSetForeground(display, gc, 0x00FF00);
  XFillRectangle(display, window, gc, kWidth - 50, kHeight - 40, 50, 40);
  XSync(display, False);

  // The server composes the window's contents on its own time: read it back
  // until the last fill shows, then check the whole of it.
  XImage* image = nullptr;
  tsltest::wait_until([&] {
    if (image != nullptr) XDestroyImage(image);
    image = TSLXGetWindowImage(display, window, kWidth, kHeight);
    return image != nullptr && (XGetPixel(image, kWidth - 1, kHeight - 1) & 0xFFFFFF) == 0x00FF00u;
  });
  ASSERT_NE(image, nullptr) << "the window could not be read back";
  EXPECT_EQ(XGetPixel(image, 5, 5) & 0xFFFFFF, 0xFF0000u);                      // on the screen
  EXPECT_EQ(XGetPixel(image, kWidth / 2, kHeight / 2) & 0xFFFFFF, 0xFF0000u);   // off it
  EXPECT_EQ(XGetPixel(image, kWidth - 1, kHeight - 1) & 0xFFFFFF, 0x00FF00u);   // off it
  EXPECT_EQ(XGetPixel(image, kWidth - 50, kHeight - 40) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(XGetPixel(image, kWidth - 51, kHeight - 41) & 0xFFFFFF, 0xFF0000u);
  XDestroyImage(image);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
