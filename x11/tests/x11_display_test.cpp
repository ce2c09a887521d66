// Display, windows and the event queue of the Win32 display layer, on real
// Win32 windows under wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "x11/tests/x11_test_support.h"
#include "x11/tests/x11_win32_support.h"
#include "tests/support/wait.h"

using namespace x11test;

namespace {

// Each comparison adds 0 or 1, so events of other types in the vector are simply passed over.
int count_type(const std::vector<XEvent>& events, int type) {
  int n = 0;
  for (const XEvent& event : events) n += event.type == type;
  return n;
}

// Windows that are mapped are at least 120 pixels wide: Windows widens a
// captioned window below its minimum tracking size when it is shown.

TEST_F(DisplayTest, IdentifiersCountUpAndStartAgainAfterClose) {
  // The fixture has opened the display already. A second open hands back the same pointer, so the
  // single XCloseDisplay further down is enough to end it.
  EXPECT_EQ(XOpenDisplay(nullptr), display);
  EXPECT_EQ(DefaultRootWindow(display), 1u);
  // Windows and pixmaps draw from one counter, and the root holds 1. This window therefore gets 2
  // and the pixmap 3, and the two creations after both are released get 4 and 5.
  const Window first = make_window(display, 40, 30);
  ASSERT_NE(first, 0u) << "CreateWindowExW failed: no X display for wine?";
  EXPECT_EQ(first, 2u);
  const Pixmap pixmap = XCreatePixmap(display, first, 8, 8, 32);
  EXPECT_EQ(pixmap, 3u);
  EXPECT_EQ(XFreePixmap(display, pixmap), 1);
  EXPECT_EQ(XDestroyWindow(display, first), 1);
  // Freed and destroyed slots are kept: identifiers are never reused.
  EXPECT_EQ(XCreatePixmap(display, first, 8, 8, 32), 4u);
  EXPECT_EQ(make_window(display, 10, 10), 5u);

  // Closing restarts the count: the call that gave 5 just above gives 2 after the reopening. An
  // identifier kept across a close can therefore name a different window later.
  XCloseDisplay(display);
  display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(make_window(display, 10, 10), 2u);
  EXPECT_NE(DefaultGC(display, 0), nullptr);
}

TEST_F(DisplayTest, ValidityOfIdentifiers) {
  const Window window = make_window(display, 20, 20);
  ASSERT_EQ(window, 2u);
  const Pixmap pixmap = XCreatePixmap(display, window, 4, 4, 1);
  // Only 1, 2 and 3 are in use at this point, so 99 stands for an identifier that was never handed
  // out.
  const XID beyond = 99;
  struct Case {
    const char* what;
    XID id;
    int map, unmap, resize;
    Status attributes;
  };
  // The numbers are the expected return values of map, unmap, resize and attributes. The root and
  // a pixmap can be asked for their attributes but not mapped, unmapped or resized; 0 and 99 fail
  // in all four columns.
  const Case cases[] = {
      {"None", 0, 0, 0, 0, 0},
      {"root", 1, 0, 0, 0, 1},
      {"window", window, 1, 1, 1, 1},
      {"pixmap", pixmap, 0, 0, 0, 1},
      {"beyond the registry", beyond, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XWindowAttributes attributes;
    EXPECT_EQ(XGetWindowAttributes(display, c.id, &attributes), c.attributes);
    EXPECT_EQ(XMapWindow(display, c.id), c.map);
    EXPECT_EQ(XUnmapWindow(display, c.id), c.unmap);
    EXPECT_EQ(XResizeWindow(display, c.id, 30, 30), c.resize);
    // These report success whatever they are given.
    EXPECT_EQ(XRaiseWindow(display, c.id), 1);
    EXPECT_EQ(XMoveWindow(display, c.id, 5, 5), 1);
    EXPECT_EQ(XStoreName(display, c.id, "name"), 1);
    EXPECT_EQ(XSelectInput(display, c.id, ExposureMask), 1);
  }
  // The window is valid here, so the 0 comes from the null output pointer alone.
  EXPECT_EQ(XGetWindowAttributes(display, window, nullptr), 0);
  EXPECT_EQ(XDestroyWindow(display, beyond), 0);
  // A pixmap's identifier is accepted by XDestroyWindow, although mapping, unmapping and resizing
  // refused the same one.
  EXPECT_EQ(XDestroyWindow(display, pixmap), 1);
}

TEST_F(DisplayTest, WindowRecordAndAttributes) {
  const Window window = make_window(display, 164, 48, 0x336699);
  ASSERT_NE(window, 0u);
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
  // The name is taken as UTF-8: the two bytes c3 a9 must come back from Windows as the single
  // UTF-16 unit 00e9.
  XStoreName(display, window, "caf\xc3\xa9 window");
  wchar_t title[32] = {};
  GetWindowTextW(hwnd_of(window), title, 32);
  EXPECT_STREQ(title, L"caf\u00e9 window");

  // The back buffer holds the background everywhere before any drawing.
  Pixels pixels = read_pixels(display, window, 0, 0, 164, 48);
  EXPECT_EQ(pixels.count(0x336699), 164 * 48);

  XWindowAttributes attributes;
  ASSERT_EQ(XGetWindowAttributes(display, window, &attributes), 1);
  EXPECT_EQ(attributes.width, 164);
  EXPECT_EQ(attributes.height, 48);
  EXPECT_EQ(attributes.depth, 32);
  EXPECT_EQ(attributes.map_state, IsUnmapped);
  EXPECT_EQ(attributes.your_event_mask, KeyPressMask | StructureNotifyMask);
  EXPECT_EQ(attributes.root, 1u);
  // The visual handed out is the display pointer under another type. The casts to void* let the
  // two unrelated pointer types be compared.
  EXPECT_EQ(static_cast<void*>(attributes.visual), static_cast<void*>(display));
  EXPECT_EQ(DefaultVisual(display, 0)->c_class, TrueColor);
  EXPECT_EQ(DefaultVisual(display, 0)->red_mask, 0xFF0000u);

  XMapWindow(display, window);
  ASSERT_EQ(XGetWindowAttributes(display, window, &attributes), 1);
  EXPECT_EQ(attributes.map_state, IsViewable);

  Window root = 0;
  // The starting values differ from the expected ones, so an output that is never written shows
  // up: border has to change from 9 to 0, x from -1 to 0.
  int x = -1, y = -1;
  unsigned width = 0, height = 0, border = 9, depth = 0;
  ASSERT_EQ(XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth), 1);
  EXPECT_EQ(root, 1u);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(width, 164u);
  EXPECT_EQ(height, 48u);
  EXPECT_EQ(border, 0u);
  EXPECT_EQ(depth, 32u);
  // Identifier 0 names nothing, so the call returns 0, and it tolerates null for every output on
  // that path.
  EXPECT_EQ(XGetGeometry(display, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
}

TEST_F(DisplayTest, DestroyedWindowKeepsItsBackBuffer) {
  const Window window = make_window(display, 20, 20);
  ASSERT_NE(window, 0u);
  // The handle has to be fetched while the window is alive; the IsWindow check after the
  // destruction needs it.
  HWND hwnd = hwnd_of(window);
  ASSERT_NE(hwnd, nullptr);
  XMapWindow(display, window);
  EXPECT_EQ(XDestroyWindow(display, window), 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(XMapWindow(display, window), 0);
  // Mapping is refused after the destruction, but drawing still succeeds, even with a null GC. The
  // pixel read next, (2, 2), lies inside this 5 x 5 rectangle and comes back as 0.
  EXPECT_EQ(XFillRectangle(display, window, nullptr, 0, 0, 5, 5), 1);
  EXPECT_EQ(pixel_at(display, window, 2, 2), 0u);
  XFlush(display);  // must not touch the dead window
}

TEST_F(DisplayTest, QueueCallsKeepOrderAndSerials) {
  const Window window = make_window(display, 50, 50);
  ASSERT_NE(window, 0u);
  // Whatever creating the window queued is removed first, because the counts below are exact.
  drain(display);
  // XClearArea with exposures queues an Expose whatever the mask says.
  for (int i = 0; i < 3; ++i) XClearArea(display, window, i, 0, 1, 1, True);
  EXPECT_EQ(XPending(display), 3);

  XEvent peeked, next;
  // Peeking leaves the event in the queue, so XNextEvent returns the same one, recognised by its
  // serial. The x values 0, 1 and 2 given to XClearArea tell the three events apart.
  XPeekEvent(display, &peeked);
  XNextEvent(display, &next);
  EXPECT_EQ(peeked.type, Expose);
  EXPECT_EQ(peeked.xany.serial, next.xany.serial);
  EXPECT_EQ(next.xexpose.x, 0);
  EXPECT_EQ(next.xexpose.display, display);
  EXPECT_EQ(next.xexpose.send_event, False);

  XEvent found;
  // A search that finds nothing must leave the queue as it was: the next one still gets the oldest
  // Expose left, x = 1, and one event remains after it.
  EXPECT_EQ(XCheckTypedEvent(display, ConfigureNotify, &found), False);
  EXPECT_EQ(XCheckTypedEvent(display, Expose, &found), True);
  EXPECT_EQ(found.xexpose.x, 1);
  EXPECT_GT(found.xany.serial, next.xany.serial);
  EXPECT_EQ(XPending(display), 1);

  EXPECT_EQ(XCheckMaskEvent(display, KeyPressMask, &found), False);
  EXPECT_EQ(XCheckMaskEvent(display, ExposureMask, &found), True);
  EXPECT_EQ(found.xexpose.x, 2);
  EXPECT_EQ(XPending(display), 0);

  XClearArea(display, window, 0, 0, 1, 1, True);
  // True discards what is queued, so the Expose just added is gone without having been read.
  XSync(display, True);
  EXPECT_EQ(XPending(display), 0);
}

// The look-up a long task makes between its steps: it takes one type of one
// window only, leaves everything else queued in order, and pumps first, so
// a posted message is found and the window keeps answering Windows.
TEST_F(DisplayTest, TypedWindowLookupTakesOnlyItsWindowsEvents) {
  const Window first = make_window(display, 40, 40);
  const Window second = make_window(display, 40, 40);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  drain(display);
  struct Queued { Window window; int x; };
  // The two windows alternate and x numbers the events, so a look-up that took the wrong window's
  // event, or took them out of order, would show in x.
  const Queued queued[] = {{second, 1}, {first, 2}, {second, 3}, {first, 4}};
  for (const Queued& q : queued) XClearArea(display, q.window, q.x, 0, 1, 1, True);
  // False keeps the four events. The sync comes before the post, so it cannot be what delivers the
  // WM_CLOSE.
  XSync(display, False);
  PostMessageW(hwnd_of(second), WM_CLOSE, 0, 0);  // reaches the queue only through a pump

  struct Lookup { Window window; int type; Bool found; int x; };
  // The first window yields x = 2 and then 4, with the second window's close taken in between. The
  // sixth look-up finds nothing although Expose events of the second window are still queued, and
  // window 0 does not act as a wildcard.
  const Lookup lookups[] = {
      {first, ConfigureNotify, False, 0}, {first, Expose, True, 2},  {first, ClientMessage, False, 0},
      {second, ClientMessage, True, 0},   {first, Expose, True, 4},  {first, Expose, False, 0},
      {0, Expose, False, 0},
  };
  for (const Lookup& lookup : lookups) {
    XEvent event{};
    ASSERT_EQ(XCheckTypedWindowEvent(display, lookup.window, lookup.type, &event), lookup.found)
        << "window " << lookup.window << " type " << lookup.type;
    if (!lookup.found) continue;
    EXPECT_EQ(event.type, lookup.type);
    EXPECT_EQ(event.xany.window, lookup.window);
    if (lookup.type == Expose) {
      EXPECT_EQ(event.xexpose.x, lookup.x);
    }
  }
  // What was not asked for is still there, in its order.
  std::vector<XEvent> rest = drain(display);
  // Four Expose events and one ClientMessage were queued and three were taken, which leaves the
  // second window's x = 1 and x = 3.
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].xexpose.x, 1);
  EXPECT_EQ(rest[1].xexpose.x, 3);
}

TEST_F(DisplayTest, CloseBoxArrivesAsTheRegisteredProtocol) {
  const Window window = make_window(display, 40, 40);
  ASSERT_NE(window, 0u);
  Atom protocol = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &protocol, 1);
  XMapWindow(display, window);
  // Events from the mapping are removed, so that the next one read is the close request.
  drain(display);
  HWND hwnd = hwnd_of(window);
  ASSERT_NE(hwnd, nullptr);

  // Posted, so that it only reaches the window procedure through the pump.
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  XEvent event;
  XNextEvent(display, &event);
  ASSERT_EQ(event.type, ClientMessage);
  EXPECT_EQ(event.xclient.window, window);
  // True only looks the name up, so the test does not create this atom itself.
  EXPECT_EQ(event.xclient.message_type, XInternAtom(display, "WM_PROTOCOLS", True));
  EXPECT_EQ(event.xclient.format, 32);
  EXPECT_EQ(Atom(event.xclient.data.l[0]), protocol);
  EXPECT_EQ(XPending(display), 0);
  EXPECT_TRUE(IsWindow(hwnd)) << "closing is the client's decision";

  // ClientMessage has no mask bit: XCheckMaskEvent never takes it.
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(XCheckMaskEvent(display, ~0L, &event), False);
  EXPECT_EQ(XCheckTypedEvent(display, ClientMessage, &event), True);

  // A quit message of the thread is a close request for no window.
  PostQuitMessage(0);
  // XPending has to pump to see the quit message, and it counts the event made from it. That event
  // carries window 0, so a client that compares the window before the atom would miss it.
  ASSERT_EQ(XPending(display), 1);
  XNextEvent(display, &event);
  EXPECT_EQ(event.type, ClientMessage);
  EXPECT_EQ(event.xclient.window, 0u);
  EXPECT_EQ(Atom(event.xclient.data.l[0]), protocol);
}

TEST_F(DisplayTest, EventFromAnotherThreadEndsTheWait) {
  const Window window = make_window(display, 150, 40);
  ASSERT_NE(window, 0u);
  XMapWindow(display, window);
  // The queue is emptied so that XNextEvent finds nothing to return and really has to wait.
  XSync(display, True);
  // Taken outside the lambda, where the call would give the other thread's identifier instead.
  const DWORD waiting_thread = GetCurrentThreadId();
  std::atomic<bool> received{false};
  std::thread other([&] {
    // The event must come while the other thread already waits in
    // XNextEvent, and nothing shows that it does: the one sleep here.
    Sleep(100);
    XClearArea(display, window, 3, 4, 5, 6, True);
    // Should the wait not end by itself, a thread message rescues it so the
    // test fails instead of hanging.
    if (!tsltest::wait_until([&] { return received.load(); })) PostThreadMessageW(waiting_thread, WM_NULL, 0, 0);
  });
  const DWORD start = GetTickCount();
  XEvent event;
  XNextEvent(display, &event);
  // Set before the join: the other thread polls this flag, and without it would run to its timeout
  // and post the rescue message.
  received = true;
  // The difference is unsigned, so it stays right even if the tick counter wraps between the two
  // readings. About 100 ms of it is the other thread's sleep.
  const DWORD waited = GetTickCount() - start;
  other.join();
  EXPECT_EQ(event.type, Expose);
  EXPECT_EQ(event.xexpose.x, 3);
  EXPECT_LT(waited, 2000u) << "the queued event did not end the wait";
}

TEST_F(DisplayTest, ResizeKeepsTopLeftAndReportsConfigure) {
  const Window window = make_window(display, 140, 30, 0x102030);
  ASSERT_NE(window, 0u);
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, 0xFF0000);
  XFillRectangle(display, window, gc, 0, 0, 140, 30);
  // Removes the events of the mapping, so the one ConfigureNotify counted below belongs to the
  // resize.
  drain(display);

  ASSERT_EQ(XResizeWindow(display, window, 170, 50), 1);
  std::vector<XEvent> events = drain(display);
  ASSERT_EQ(count_type(events, ConfigureNotify), 1);
  for (const XEvent& event : events) {
    if (event.type != ConfigureNotify) continue;
    EXPECT_EQ(event.xconfigure.window, window);
    EXPECT_EQ(event.xconfigure.event, window);
    EXPECT_EQ(event.xconfigure.width, 170);
    EXPECT_EQ(event.xconfigure.height, 50);
  }
  Pixels grown = read_pixels(display, window, 0, 0, 170, 50);
  // The old 140 x 30 area, 4200 pixels, must still be red, and the other 4300 of the 8500 must
  // have the window's background colour.
  EXPECT_EQ(grown.count_if([](int x, int y, unsigned long p) {
    const bool old_area = x < 140 && y < 30;
    return p == (old_area ? 0xFF0000ul : 0x102030ul);
  }), 170 * 50);

  // A size report that changes nothing, or a minimised window, is ignored.
  HWND hwnd = hwnd_of(window);
  // Sent straight to the window procedure with the size the window already has.
  SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(170, 50));
  SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  EXPECT_EQ(count_type(drain(display), ConfigureNotify), 0);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  // Still 170, so the 0 x 0 of the minimised report did not reach the record either.
  EXPECT_EQ(attributes.width, 170);

  // Without StructureNotifyMask the buffer follows, but no event is queued.
  XSelectInput(display, window, 0);
  XResizeWindow(display, window, 120, 20);
  EXPECT_EQ(count_type(drain(display), ConfigureNotify), 0);
  XGetWindowAttributes(display, window, &attributes);
  EXPECT_EQ(attributes.width, 120);
  // The last pixel of the smaller buffer lay inside the red rectangle before. Red here means
  // shrinking kept the top-left part rather than filling the buffer with background again.
  EXPECT_EQ(pixel_at(display, window, 119, 19), 0xFF0000u);
  XFreeGC(display, gc);
}

TEST_F(DisplayTest, ExposureOnlyWhenSelected) {
  const Window quiet = make_window(display, 130, 30);
  const Window exposed = make_window(display, 130, 20);
  ASSERT_NE(exposed, 0u);
  XSelectInput(display, exposed, ExposureMask);
  XMapWindow(display, quiet);
  XMapWindow(display, exposed);
  // The quiet window is mapped and has something to repaint, but it selected no events, so nothing
  // of it may appear in the queue.
  InvalidateRect(hwnd_of(quiet), nullptr, FALSE);
  std::vector<XEvent> events = drain(display);
  // At least one, since Windows may ask for the repaint in more than one step. Each Expose must
  // end its own series (count 0) and stay within the 130 x 20 client area.
  ASSERT_GE(count_type(events, Expose), 1);
  for (const XEvent& event : events) {
    ASSERT_EQ(event.type, Expose);
    EXPECT_EQ(event.xexpose.window, exposed);
    EXPECT_EQ(event.xexpose.count, 0);
    EXPECT_LE(event.xexpose.x + event.xexpose.width, 130);
    EXPECT_LE(event.xexpose.y + event.xexpose.height, 20);
  }
}

TEST_F(DisplayTest, AtomsAndSerialsSurviveReopening) {
  const Atom atom = XInternAtom(display, "TESSEL_REOPEN", False);
  const Window window = make_window(display, 10, 10);
  ASSERT_NE(window, 0u);
  XClearArea(display, window, 0, 0, 1, 1, True);
  XEvent before;
  XNextEvent(display, &before);
  XCloseDisplay(display);
  // Without a display events are dropped, yet still use up a serial.
  XClearArea(nullptr, window, 0, 0, 1, 1, True);
  EXPECT_EQ(XPending(nullptr), 0);
  EXPECT_EQ(DefaultGC(static_cast<Display*>(nullptr), 0), nullptr);

  display = XOpenDisplay(nullptr);
  // With True the name is only looked up, so getting the old value back shows that the atom
  // outlived the close.
  EXPECT_EQ(XInternAtom(display, "TESSEL_REOPEN", True), atom);
  const Window again = make_window(display, 10, 10);
  ASSERT_NE(again, 0u);
  XClearArea(display, again, 0, 0, 1, 1, True);
  XEvent after;
  XNextEvent(display, &after);
  // Only growth is checked, not a step of one, because the event dropped in between used up a
  // serial too.
  EXPECT_GT(after.xany.serial, before.xany.serial);
}

TEST_F(DisplayTest, SecondThreadReadsUnderTheLockWhileTheFirstPumps) {
  const Window window = make_window(display, 180, 60, 0x00FF00);
  ASSERT_NE(window, 0u);
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  HWND hwnd = hwnd_of(window);
  std::atomic<bool> done{false};
  std::atomic<int> good_reads{0};
  std::thread reader([&] {
    for (int i = 0; i < 50; ++i) {
      // The lock is held over all three calls, so that the attributes and the pixels belong to the
      // same state of the window.
      XLockDisplay(display);
      XWindowAttributes attributes;
      const bool have = XGetWindowAttributes(display, window, &attributes) == 1;
      XSync(display, False);
      Pixels pixels = read_pixels(display, window, 0, 0, 180, 60);
      XUnlockDisplay(display);
      // A pass counts only if the size and all 10800 pixels are right. The check itself is made on
      // the main thread after the join.
      if (have && attributes.width == 180 && pixels.count(0x00FF00) == 180 * 60) ++good_reads;
    }
    done = true;
  });
  // The window thread keeps its loop running: repaints and queue reads.
  while (!done) {
    // Windows delivers a window's messages only on the thread that created it, so these repaints
    // are handled by this loop and not by the reader's XSync.
    InvalidateRect(hwnd, nullptr, FALSE);
    drain(display);
    XFlush(display);
  }
  reader.join();
  EXPECT_EQ(good_reads.load(), 50);
}

// A plain TEST, because the DisplayTest fixture would have opened the display beforehand. The
// window gets 2, the first identifier after the root, and XOpenDisplay then returns the display
// that was opened on the way.
TEST(DisplayWithoutOpen, CreatingAWindowOpensTheDisplay) {
  const Window window = XCreateSimpleWindow(nullptr, 1, kWindowX, kWindowY, 10, 10, 0, 0, 0);
  EXPECT_EQ(window, 2u);
  Display* display = XOpenDisplay(nullptr);
  const unsigned long request = XNextRequest(display);
  // Each call uses up a number, so two calls in a row differ by one; without a display the answer
  // is 0.
  EXPECT_EQ(XNextRequest(display), request + 1);
  EXPECT_EQ(XNextRequest(nullptr), 0u);
  // Starting from 7 shows that the outputs are set to zero even though the extension is reported
  // as absent.
  int major = 7, event = 7, error = 7;
  EXPECT_EQ(XQueryExtension(display, "RENDER", &major, &event, &error), False);
  EXPECT_EQ(major + event + error, 0);
  // Closes the display that the window creation opened, so that a later test starts its
  // identifiers at 2 again.
  XCloseDisplay(display);
}

}  // namespace
