// Helpers shared by the drawing tests: environment edits that work with both
// C runtimes, and a mapped window on the test display with pixel read-back.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace drawtest {

using tsltest::ScopedEnv;
using tsltest::set_env;

// The test process keeps one connection for its whole life, as the program
// does: the font and colour caches are keyed by the display pointer, and
// fonts loaded on a closed connection must not be found again.
inline Display* test_display() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// One mapped top-level window, shared by all the tests of a process (making
// and destroying a window per test costs seconds under wine), resized to
// what each test asks for.
struct TestWindow {
    Display* display = nullptr;
    int screen = 0;
    Window window = 0;
    GC gc = nullptr;
    int width = 0;
    int height = 0;

    bool open(int w, int h) {
        static Window shared = 0;
        display = test_display();
        if (display == nullptr) return false;
        screen = DefaultScreen(display);
        width = w;
        height = h;
        if (shared == 0) {
            shared = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(w),
                                         static_cast<unsigned>(h), 0, BlackPixel(display, screen),
                                         BlackPixel(display, screen));
            if (shared == 0) return false;
            XMapWindow(display, shared);
        } else {
            XResizeWindow(display, shared, static_cast<unsigned>(w), static_cast<unsigned>(h));
        }
        XSync(display, False);
        window = shared;
        gc = DefaultGC(display, screen);
        return true;
    }

    void clear(unsigned long pixel) {
        XSetForeground(display, gc, pixel);
        XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
    }

    // Every pixel of the window, row-major, as 0xRRGGBB (or the raw pixel
    // value on displays that are not 24-bit).
    std::vector<unsigned long> snapshot() { return region(0, 0, width, height); }

    std::vector<unsigned long> region(int x, int y, int w, int h) {
        XSync(display, False);
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return pixels;
        unsigned long mask = DefaultDepth(display, screen) >= 24 ? 0xFFFFFFul : 0xFFFFFFFFul;
        pixels.reserve(static_cast<std::size_t>(w) * h);
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) pixels.push_back(XGetPixel(image, col, row) & mask);
        }
        XDestroyImage(image);
        return pixels;
    }

    unsigned long pixel(int x, int y) {
        std::vector<unsigned long> one = region(x, y, 1, 1);
        return one.empty() ? ~0ul : one[0];
    }

};

inline unsigned long rgb(int r, int g, int b) {
    return (static_cast<unsigned long>(r) << 16) | (static_cast<unsigned long>(g) << 8) | static_cast<unsigned long>(b);
}

}  // namespace drawtest
