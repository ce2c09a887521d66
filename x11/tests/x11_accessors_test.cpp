// The TSLX accessors behind the display macros, in both builds: on Windows
// the layer's fixed TrueColor screen, natively the system libX11's answers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "tslx.h"

namespace {

// Opens the default display and compares what the TSLX accessors return with the Xlib macros where
// a macro has the same meaning, then with bounds and pixel values that hold in both builds. The
// Windows branch adds the exact values of the layer's single screen, numbered 0.
TEST(Accessors, AgreeWithTheDisplay) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const int screen = TSLXDefaultScreen(display);
  EXPECT_EQ(screen, DefaultScreen(display));
  EXPECT_EQ(TSLXRootWindow(display, screen), RootWindow(display, screen));
  EXPECT_NE(TSLXRootWindow(display, screen), 0u);
  EXPECT_EQ(TSLXBlackPixel(display, screen), 0u);
  EXPECT_EQ(TSLXWhitePixel(display, screen), 0xFFFFFFu);
  EXPECT_GE(TSLXDefaultDepth(display, screen), 24);
  EXPECT_NE(TSLXDefaultVisual(display, screen), nullptr);
  EXPECT_NE(TSLXDefaultGC(display, screen), nullptr);
  EXPECT_EQ(TSLXDefaultColormap(display, screen), DefaultColormap(display, screen));
  EXPECT_GT(TSLXDisplayWidth(display, screen), 0);
  EXPECT_GT(TSLXDisplayHeight(display, screen), 0);
#ifdef _WIN32
  EXPECT_EQ(screen, 0);
  EXPECT_EQ(TSLXRootWindow(display, screen), 1u);
  EXPECT_EQ(TSLXDefaultDepth(display, screen), 32);
  // The visual is expected at the display's own address; the casts to void pointers allow
  // comparing two unrelated types.
  EXPECT_EQ(static_cast<void*>(TSLXDefaultVisual(display, screen)), static_cast<void*>(display));
  EXPECT_EQ(TSLXDefaultColormap(display, screen), 1u);
#endif
  XCloseDisplay(display);
}

}  // namespace
