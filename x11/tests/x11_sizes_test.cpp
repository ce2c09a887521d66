// Sizes the display layer must compute without overflow, and the key text it
// keeps per key event, which must stay bounded however long a session types.
// GoogleTest first: Xlib defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include "x11/win32/x11_internal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <string>

namespace {

// 0x40000000 pixels of 4 bytes: the row length 2^32 wrapped to 0 in 32 bits.
TEST(Sizes, CreateImageRefusesARowThatDoesNotFitAnInt) {
  EXPECT_EQ(XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, nullptr, 0x40000000u, 1, 32, 0),
            nullptr);
  EXPECT_EQ(XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, nullptr, 0x20000000u, 1, 32, 0),
            nullptr);
  EXPECT_EQ(XCreateImage(nullptr, nullptr, 1, XYBitmap, 0, nullptr, 0xFFFFFFF8u, 1, 8, 0),
            nullptr);
  EXPECT_EQ(XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, nullptr, 4, 0x80000000u, 32, 0),
            nullptr);
  // The largest row that fits is still made, with its true length.
  XImage* image = XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, nullptr, 0x1FFFFFFFu, 1, 32, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bytes_per_line, 0x7FFFFFFC);
  XDestroyImage(image);
}

TEST(Sizes, GetImageRefusesARowThatDoesNotFitAnInt) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Pixmap pixmap = XCreatePixmap(display, 1, 4, 4, 32);
  ASSERT_NE(pixmap, 0u);
  // 0x40000001 x 1: 2^32 + 4 bytes, bytes_per_line wrapped to 4.
  XImage* image = XGetImage(display, pixmap, 0, 0, 0x40000001u, 1, AllPlanes, ZPixmap);
  EXPECT_EQ(image, nullptr);
  if (image) XDestroyImage(image);
  XImage* small = XGetImage(display, pixmap, 0, 0, 4, 4, AllPlanes, ZPixmap);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->bytes_per_line, 16);
  XDestroyImage(small);
  XCloseDisplay(display);
}

// A font record the layer does not know measures count x max width, which
// must not wrap (signed overflow) for a long string.
TEST(Sizes, TextWidthOfAnUnknownFontIsClamped) {
  XFontStruct font{};
  font.fid = 0x7FFFFFF0;
  font.max_bounds.width = 1000;
  const std::string text(3000000, 'x');
  EXPECT_EQ(XTextWidth(&font, text.c_str(), int(text.size())), INT_MAX);
  EXPECT_EQ(XTextWidth(&font, text.c_str(), 3), 3000);
}

// Every key event used to leave its text and keysym in g_key_text for good,
// about three entries per keystroke.
TEST(Sizes, KeyTextStaysBounded) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // Never mapped: a hidden window takes posted messages all the same.
  const Window window = XCreateSimpleWindow(display, 1, 20, 20, 100, 50, 0, 0, 0xFFFFFF);
  ASSERT_NE(window, 0u);
  HWND hwnd;
  {
    std::lock_guard<std::recursive_mutex> lock(tslx::g_mu);
    hwnd = tslx::find_drawable(window)->hwnd;
  }
  ASSERT_NE(hwnd, nullptr);
  BYTE keys[256] = {};
  ASSERT_TRUE(SetKeyboardState(keys));
  XSync(display, True);
  constexpr int kKeystrokes = 5000;
  XEvent last{};
  for (int i = 0; i < kKeystrokes; ++i) {
    PostMessageW(hwnd, WM_KEYDOWN, 'A', 0x001E0001);
    PostMessageW(hwnd, WM_KEYUP, 'A', LPARAM(0xC01E0001));
    if (i % 500 == 499 || i == kKeystrokes - 1) {
      // Drain now and then: the thread's message queue holds 10000 at most.
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress) last = event;
      }
    }
  }
  ASSERT_EQ(last.type, KeyPress);
  size_t entries;
  {
    std::lock_guard<std::recursive_mutex> lock(tslx::g_mu);
    entries = tslx::g_key_text.size();
  }
  EXPECT_LE(entries, 2u * 4096u);
  // The latest key event still has its text and keysym.
  char buffer[8] = {};
  KeySym keysym = 0;
  EXPECT_EQ(XLookupString(&last.xkey, buffer, sizeof buffer, &keysym, nullptr), 1);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(keysym, KeySym('a'));
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
