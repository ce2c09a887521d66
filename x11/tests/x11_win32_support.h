// Helpers for the display-layer tests that look behind the layer at the
// Win32 windows it made. Only the Windows build's tests include this.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <X11/Xlib.h>

#include <vector>

namespace x11test {

// The Win32 window behind a layer window of this thread: the layer keeps the
// identifier in the window's user data.
inline HWND hwnd_of(Window window) {
  struct Search {
    Window id;
    HWND found;
  } search{window, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (lstrcmpW(name, L"TesselXWin32") == 0 &&
            Window(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) == s->id) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Every event the layer has queued, in order.
inline std::vector<XEvent> drain(Display* display) {
  std::vector<XEvent> events;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    events.push_back(event);
  }
  return events;
}

// Each test starts from a freshly opened display and closes it again.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override { XCloseDisplay(display); }
  Display* display = nullptr;
};

}  // namespace x11test
