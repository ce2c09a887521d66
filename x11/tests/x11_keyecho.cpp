// keyecho: a layer window that prints every input event it reads with
// XNextEvent, one line each, for x11/tests/keys_test.py to check.
//
//   keyecho TITLE            print events until F12 is pressed (or a minute passes without one)
//   keyecho TITLE --faces    draw one line of text in each of the two faces; any
//                            button press ends it
//   keyecho TITLE --post-dead  first post itself a press of the apostrophe key
//                            (a dead key on US international) and of E
//
// Lines:
//   ready WINDOW
//   key press|release keycode=0xNN state=0xNNNN keysym=0xNNNN lookup=0xNNNN text=HEX
//       null=COUNT,0xKEYSYM zero=COUNT,0xKEYSYM short=COUNT,HEX,INTACT
//   button press|release button=N x=N y=N state=0xNNNN
//   motion x=N y=N state=0xNNNN
//   bye
#include "tests/support/wait.h"
#include "x11/win32/x11_internal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string hex(const char* bytes, int count) {
  std::string out;
  char two[3];
  for (int i = 0; i < count; ++i) {
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(bytes[i]));
    out += two;
  }
  return out.empty() ? "-" : out;
}

void print_key(XKeyEvent& key) {
  char text[64];
  KeySym keysym = 0;
  int count = XLookupString(&key, text, sizeof text, &keysym, nullptr);
  KeySym null_keysym = 0, zero_keysym = 0;
  int null_count = XLookupString(&key, nullptr, 16, &null_keysym, nullptr);
  char untouched[4] = {'#', '#', '#', '#'};
  int zero_count = XLookupString(&key, untouched, 0, &zero_keysym, nullptr);
  char one[4] = {'#', '#', '#', '#'};
  int short_count = XLookupString(&key, one, 1, nullptr, nullptr);
  bool intact = std::memcmp(one + short_count, "####", 4 - short_count) == 0 && untouched[0] == '#';
  std::printf("key %s keycode=0x%02x state=0x%04x keysym=0x%04lx lookup=0x%04lx text=%s null=%d,0x%04lx "
              "zero=%d,0x%04lx short=%d,%s,%s\n",
              key.type == KeyPress ? "press" : "release", key.keycode, key.state, keysym,
              XLookupKeysym(&key, 0), hex(text, count).c_str(), null_count, null_keysym, zero_count, zero_keysym,
              short_count, hex(one, short_count).c_str(), intact ? "intact" : "overrun");
}

void draw_faces(Display* display, Window window) {
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, 0x102060);
  XFontStruct* fixed = XLoadQueryFont(display, "-misc-fixed-medium-r-normal--13-*");
  XFontStruct* tahoma = XLoadQueryFont(display, "helvetica");
  if (!fixed || !tahoma) {
    std::printf("no font\n");
    return;
  }
  const char* fixed_line = "Consolas 13: The quick brown fox 0123 \xC3\xA4\xC3\xB6\xC3\xBC";
  const char* tahoma_line = "Tahoma 13: The quick brown fox 0123 \xC3\xA4\xC3\xB6\xC3\xBC";
  XSetFont(display, gc, fixed->fid);
  XDrawString(display, window, gc, 10, 30, fixed_line, static_cast<int>(std::strlen(fixed_line)));
  XSetFont(display, gc, tahoma->fid);
  XDrawString(display, window, gc, 10, 60, tahoma_line, static_cast<int>(std::strlen(tahoma_line)));
  std::printf("faces fixed=%d tahoma=%d\n", XTextWidth(fixed, fixed_line, static_cast<int>(std::strlen(fixed_line))),
              XTextWidth(tahoma, tahoma_line, static_cast<int>(std::strlen(tahoma_line))));
  XFreeGC(display, gc);
}

// Key presses posted as messages: wine's input method keeps a real dead
// key to itself, so only a posted one shows what the translation makes of
// ToUnicodeEx reporting a dead key.
void post_dead_key(Window window) {
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(tslx::g_mu);
    if (tslx::DrawableImpl* record = tslx::find_drawable(window)) hwnd = record->hwnd;
  }
  for (unsigned vk : {static_cast<unsigned>(VK_OEM_7), static_cast<unsigned>('E')}) {
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    PostMessageW(hwnd, WM_KEYDOWN, vk, 1 | (scan << 16));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* title = argc > 1 ? argv[1] : "x11text keyecho";
  bool faces = argc > 2 && std::strcmp(argv[2], "--faces") == 0;
  bool post_dead = argc > 2 && std::strcmp(argv[2], "--post-dead") == 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  Window window = XCreateSimpleWindow(display, TSLXRootWindow(display, 0), 40, 40, 400, 90, 0, 0, 0xFFFFFF);
  if (!window) {
    std::printf("no window\n");
    return 1;
  }
  XStoreName(display, window, title);
  // No PointerMotionMask: motion must arrive all the same.
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask);
  if (faces) draw_faces(display, window);
  XMapWindow(display, window);
  XFlush(display);
  if (post_dead) post_dead_key(window);
  std::printf("ready %lu\n", window);
  std::fflush(stdout);

  // Ends on its own after a minute of no input, should the test be gone.
  while (tsltest::wait_until([&] { return XPending(display) > 0; }, std::chrono::seconds(60))) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case KeyPress:
      case KeyRelease:
        print_key(event.xkey);
        if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_F12) {
          std::printf("bye\n");
          std::fflush(stdout);
          XCloseDisplay(display);
          return 0;
        }
        break;
      case ButtonPress:
      case ButtonRelease:
        std::printf("button %s button=%u x=%d y=%d state=0x%04x\n", event.type == ButtonPress ? "press" : "release",
                    event.xbutton.button, event.xbutton.x, event.xbutton.y, event.xbutton.state);
        if (faces && event.type == ButtonPress) {
          std::printf("bye\n");
          std::fflush(stdout);
          XCloseDisplay(display);
          return 0;
        }
        break;
      case MotionNotify:
        std::printf("motion x=%d y=%d state=0x%04x\n", event.xmotion.x, event.xmotion.y, event.xmotion.state);
        break;
      default:
        break;
    }
    std::fflush(stdout);
  }
  std::printf("timeout\n");
  XCloseDisplay(display);
  return 2;
}
