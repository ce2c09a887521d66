// The TSLX accessors behind the display macros, in both builds, checked
// against what the display itself says of a window, its root and its
// pixels: on Windows the layer's fixed TrueColor screen, natively the system
// libX11's. (The macros themselves are these functions in the Windows
// build, so a comparison with them would compare a function with itself.)
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tslx.h"
#include "x11/tests/x11_test_support.h"

namespace {

TEST(Accessors, AgreeWithTheDisplay) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const int screen = TSLXDefaultScreen(display);
  EXPECT_EQ(screen, 0) << "one screen on the test display";
  const Window root = TSLXRootWindow(display, screen);
  ASSERT_NE(root, 0u);

  // The root's own geometry is the screen's size and depth.
  Window geometry_root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  ASSERT_TRUE(XGetGeometry(display, root, &geometry_root, &x, &y, &width, &height, &border, &depth));
  EXPECT_EQ(geometry_root, root);
  EXPECT_EQ(int(width), TSLXDisplayWidth(display, screen));
  EXPECT_EQ(int(height), TSLXDisplayHeight(display, screen));
  EXPECT_GT(TSLXDisplayWidth(display, screen), 0);
  EXPECT_GT(TSLXDisplayHeight(display, screen), 0);
  EXPECT_GE(TSLXDefaultDepth(display, screen), 24);

  // A window made on the root reports that root, the default visual, depth
  // and colormap.
  const Window window = x11test::make_window(display, 40, 30, 0x123456);
  ASSERT_NE(window, 0u);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  EXPECT_EQ(attributes.root, root);
  EXPECT_EQ(attributes.depth, TSLXDefaultDepth(display, screen));
  Visual* visual = TSLXDefaultVisual(display, screen);
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(attributes.visual, visual);
  EXPECT_EQ(attributes.colormap, TSLXDefaultColormap(display, screen));
  // 24-bit TrueColor: the pixel values the tests and the program compute.
  EXPECT_EQ(visual->red_mask, 0xFF0000u);
  EXPECT_EQ(visual->green_mask, 0x00FF00u);
  EXPECT_EQ(visual->blue_mask, 0x0000FFu);

  // The default GC draws, and the black and white pixels read back as
  // black and white.
  GC gc = TSLXDefaultGC(display, screen);
  ASSERT_NE(gc, nullptr);
  const Pixmap pixmap = XCreatePixmap(display, window, 4, 1, unsigned(TSLXDefaultDepth(display, screen)));
  ASSERT_NE(pixmap, 0u);
  const unsigned long black = TSLXBlackPixel(display, screen);
  const unsigned long white = TSLXWhitePixel(display, screen);
  EXPECT_NE(black, white);
  XSetForeground(display, gc, black);
  XFillRectangle(display, pixmap, gc, 0, 0, 2, 1);
  XSetForeground(display, gc, white);
  XFillRectangle(display, pixmap, gc, 2, 0, 2, 1);
  XSync(display, False);
  EXPECT_EQ(x11test::pixel_at(display, pixmap, 0, 0), 0x000000u) << "BlackPixel is black";
  EXPECT_EQ(x11test::pixel_at(display, pixmap, 3, 0), 0xFFFFFFu) << "WhitePixel is white";
  XFreePixmap(display, pixmap);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
