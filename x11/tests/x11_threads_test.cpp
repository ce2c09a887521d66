// The display layer called from a second thread while the window thread
// runs its loop: window management calls must not
// wait on a window thread that waits for the display lock, XPeekEvent must
// leave the queue whole, and XCloseDisplay from another thread must end the
// window. A call that deadlocks would hang the test, so a watchdog ends the
// process with a failure instead.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/wait.h"
#include "x11/tests/x11_test_support.h"
#include "x11/tests/x11_win32_support.h"

using namespace x11test;

namespace {

// Ends the process with a failure when `done` is not set within the time.
class Watchdog {
 public:
  explicit Watchdog(const char* what) : thread_([this, what] {
    if (!tsltest::wait_until([this] { return done_.load(); }, std::chrono::seconds(30))) {
      std::fprintf(stderr, "deadlock: %s did not finish in 30 s\n", what);
      std::fflush(stderr);
      std::_Exit(1);
    }
  }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

using ThreadsTest = DisplayTest;

// The window thread loops on XPending (which takes the lock and pumps) while
// another thread manages its window. Before the fix the other thread sent
// Win32 messages under the lock and both waited for good.
TEST_F(ThreadsTest, WindowCallsFromAnotherThreadDoNotDeadlock) {
  const Window window = make_window(display, 200, 100);
  ASSERT_NE(window, 0u);
  XSelectInput(display, window, ExposureMask | StructureNotifyMask);
  XMapWindow(display, window);
  HWND hwnd = hwnd_of(window);
  ASSERT_NE(hwnd, nullptr);
  Watchdog watchdog("window calls from a second thread");
  std::atomic<bool> done{false};
  std::thread other([&] {
    for (int i = 0; i < 3; ++i) {
      XMoveWindow(display, window, 20 + i, 20 + i);
      XResizeWindow(display, window, unsigned(200 + i), 100);
      XRaiseWindow(display, window);
      XStoreName(display, window, "threaded title");
      XUnmapWindow(display, window);
      XMapWindow(display, window);
      XMoveResizeWindow(display, window, 30, 30, 240, 120);
    }
    done = true;
  });
  while (!done) {
    XPending(display);
    XEvent event;
    while (XCheckMaskEvent(display, ExposureMask | StructureNotifyMask, &event)) {
    }
  }
  other.join();
  XPending(display);
  wchar_t title[64] = {};
  GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"threaded title");
  unsigned width = 0, height = 0;
  ASSERT_EQ(XGetGeometry(display, window, nullptr, nullptr, nullptr, &width, &height, nullptr,
                         nullptr),
            1);
  EXPECT_EQ(width, 240u);
  EXPECT_EQ(height, 120u);
}

// XDestroyWindow from a thread other than the window's: DestroyWindow only
// works on the window's own thread, which ends the window at its next pump.
TEST_F(ThreadsTest, DestroyFromAnotherThreadEndsTheWindow) {
  const Window window = make_window(display, 200, 100);
  ASSERT_NE(window, 0u);
  XMapWindow(display, window);
  HWND hwnd = hwnd_of(window);
  ASSERT_NE(hwnd, nullptr);
  Watchdog watchdog("XDestroyWindow from a second thread");
  std::thread([&] { EXPECT_EQ(XDestroyWindow(display, window), 1); }).join();
  tsltest::wait_until([&] {
    XPending(display);
    return !IsWindow(hwnd);
  });
  EXPECT_FALSE(IsWindow(hwnd));
  // The back buffer stays.
  EXPECT_EQ(pixel_at(display, window, 3, 3), kBackground);
}

// XCloseDisplay from a second thread: the window must not outlive the
// display, nor point at a record of the next display (identifiers start
// again at 1).
TEST_F(ThreadsTest, CloseFromAnotherThreadEndsTheWindow) {
  const Window window = make_window(display, 200, 100);
  ASSERT_NE(window, 0u);
  XMapWindow(display, window);
  HWND hwnd = hwnd_of(window);
  ASSERT_NE(hwnd, nullptr);
  Watchdog watchdog("XCloseDisplay from a second thread");
  std::thread([&] { XCloseDisplay(display); }).join();
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
  display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  tsltest::wait_until([&] {
    XPending(display);
    return !IsWindow(hwnd);
  });
  EXPECT_FALSE(IsWindow(hwnd));
}

// XPeekEvent on one thread while another takes events: the reader must see
// every event once, in queue order. Before the fix the peek took the head
// off and put it back under two holds of the lock, so the reader could take
// the second event first.
TEST_F(ThreadsTest, PeekLeavesTheQueueWholeForAnotherReader) {
  const Window window = make_window(display, 50, 50);
  ASSERT_NE(window, 0u);
  constexpr int kEvents = 20000;
  for (int i = 0; i < kEvents; ++i) XClearArea(display, window, 0, 0, 1, 1, True);
  Watchdog watchdog("XPeekEvent against XNextEvent");
  std::atomic<bool> reading{true};
  std::atomic<int> peeks{0};
  std::thread peeker([&] {
    while (reading) {
      XEvent head;
      XPeekEvent(display, &head);
      ++peeks;
    }
  });
  std::vector<unsigned long> serials;
  serials.reserve(kEvents);
  // Give the peeker a head start, then read everything.
  while (peeks < 10) std::this_thread::yield();
  for (int i = 0; i < kEvents; ++i) {
    XEvent event;
    XNextEvent(display, &event);
    serials.push_back(event.xany.serial);
  }
  reading = false;
  XClearArea(display, window, 0, 0, 1, 1, True);  // wakes a peek on an empty queue
  peeker.join();
  int out_of_order = 0;
  for (size_t i = 1; i < serials.size(); ++i) out_of_order += serials[i] != serials[i - 1] + 1;
  EXPECT_EQ(out_of_order, 0);
}

}  // namespace
