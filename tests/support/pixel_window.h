// Pixels read back from the test display, for the tests of the drawing, the
// widgets and the display layer alike: a rectangle of any drawable through
// XGetImage, and one mapped window that every test of a process shares
// (making and destroying a window per test costs seconds under wine).
// Natively the calls are the system libX11's, in the Windows build the
// display layer's, so both builds are read back the same way.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "tests/support/wait.h"

namespace tsltest {

// The pixels of a rectangle, row by row, as 0xRRGGBB (the raw pixel value on
// a display less than 24 bits deep); empty when it could not be read.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned long> values;

    bool ok() const { return !values.empty(); }
    // At (x, y) of the rectangle.
    unsigned long at(int x, int y) const { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    int count(unsigned long pixel) const {
        int n = 0;
        for (unsigned long value : values) n += value == pixel;
        return n;
    }
    int count_if(const std::function<bool(int, int, unsigned long)>& test) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += test(x, y, at(x, y));
        return n;
    }
};

// What the drawable holds now: requests not yet sent are not waited for.
inline Pixels read_pixels(Display* display, Drawable drawable, int x, int y, int width, int height) {
    Pixels result;
    XImage* image = XGetImage(display, drawable, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) return result;
    const unsigned long mask = DefaultDepth(display, DefaultScreen(display)) >= 24 ? 0xFFFFFFul : ~0ul;
    result.width = width;
    result.height = height;
    result.values.reserve(std::size_t(width) * std::size_t(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) result.values.push_back(XGetPixel(image, column, row) & mask);
    XDestroyImage(image);
    return result;
}

// One pixel; 0xDEADBEEF when it cannot be read (no colour of a 24-bit screen).
inline unsigned long pixel_at(Display* display, Drawable drawable, int x, int y) {
    Pixels one = read_pixels(display, drawable, x, y, 1, 1);
    return one.ok() ? one.values[0] : 0xDEADBEEFul;
}

// Windows a test makes of its own open near the top-left corner, inside any
// screen size, with a border of one pixel.
constexpr int kWindowX = 10;
constexpr int kWindowY = 10;

inline Window make_window(Display* display, int width, int height, unsigned long background = 0xFFFFFF) {
    return XCreateSimpleWindow(display, DefaultRootWindow(display), kWindowX, kWindowY, unsigned(width),
                               unsigned(height), 1, BlackPixel(display, DefaultScreen(display)), background);
}

// The mapped window the tests of a process share, on one connection kept
// for the process's life (the program keeps one too: the font and colour
// caches are keyed by the display pointer). open() gives it the size a test
// asks for; it is viewable once open() returns.
class PixelWindow {
public:
    static PixelWindow& shared() {
        static PixelWindow window;
        return window;
    }

    Display* display = nullptr;
    int screen = 0;
    Window window = 0;
    GC gc = nullptr;
    int width = 0;
    int height = 0;

    // False when there is no display. (Always resized: a test may have
    // resized the window behind this object's back.)
    bool open(int w, int h) {
        if (window == 0) return false;
        XResizeWindow(display, window, unsigned(w), unsigned(h));
        width = w;
        height = h;
        XSync(display, False);
        return true;
    }

    // Natively the X server keeps no contents of a covered part of a window;
    // with backing store it does, so that another window on the display
    // cannot hide what is read back. (The display layer always keeps them.)
    void keep_covered_contents() {
#ifndef _WIN32
        XSetWindowAttributes attributes;
        attributes.backing_store = Always;
        XChangeWindowAttributes(display, window, CWBackingStore, &attributes);
        XSync(display, False);
#endif
    }

    // Fills the window with a pixel value, as a drawing would.
    void clear(unsigned long pixel) {
        XSetForeground(display, gc, pixel);
        XFillRectangle(display, window, gc, 0, 0, unsigned(width), unsigned(height));
        XSync(display, False);
    }

    // Makes pixel the window's background and clears the window to it.
    void clear_background(unsigned long pixel) {
        XSetWindowBackground(display, window, pixel);
        XClearWindow(display, window);
        XSync(display, False);
    }

    void sync() { XSync(display, False); }

    // After everything drawn so far has reached the window.
    Pixels read(int x, int y, int w, int h) const {
        XSync(display, False);
        return read_pixels(display, window, x, y, w, h);
    }
    std::vector<unsigned long> region(int x, int y, int w, int h) const { return read(x, y, w, h).values; }
    std::vector<unsigned long> snapshot() const { return region(0, 0, width, height); }
    unsigned long pixel(int x, int y) const {
        Pixels one = read(x, y, 1, 1);
        return one.ok() ? one.values[0] : 0xDEADBEEFul;
    }

private:
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 640;

    PixelWindow() {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        screen = DefaultScreen(display);
        gc = DefaultGC(display, screen);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                     BlackPixel(display, screen), WhitePixel(display, screen));
        if (window == 0) return;
        width = kWidth;
        height = kHeight;
        XSelectInput(display, window, ExposureMask);
        XMapWindow(display, window);
        XSync(display, False);
        // Viewable once the server has exposed it.
        XEvent event;
        wait_until([&] { return XCheckTypedWindowEvent(display, window, Expose, &event) == True; });
        XSelectInput(display, window, NoEventMask);
        XSync(display, False);
    }
};

}  // namespace tsltest
