// A real window for the drawing tests, read back with XGetImage, and the two
// looks the widgets are checked in: plain, and a dark theme with the card look.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tessel/draw/style.h"
#include "tessel/harness/themes.h"
#include "tests/support/pixel_window.h"
#include "tslx.h"

// One look: the theme (null for the plain look), the window background and
// the "default" style the application registers for it.
struct Look {
    const char* name;
    const char* theme;
};

inline void PrintTo(const Look& look, std::ostream* out) { *out << look.name; }

struct Palette {
    Srgb window;
    Srgb bg;
    Srgb bg_active;
    Srgb border;
    Srgb fg;
};

inline Srgb to_srgb(TslColor c) { return Srgb{c.r, c.g, c.b}; }

inline Palette palette_for(const TslTheme* theme) {
    if (!theme) return Palette{{255, 255, 255}, {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}};
    return Palette{to_srgb(theme->bg), to_srgb(theme->surface), to_srgb(theme->border), to_srgb(theme->fg),
                   to_srgb(theme->fg)};
}

inline Srgb pixel_rgb(unsigned long pixel) {
    return Srgb{static_cast<int>((pixel >> 16) & 255), static_cast<int>((pixel >> 8) & 255),
                static_cast<int>(pixel & 255)};
}

inline int color_distance(Srgb a, Srgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

inline bool near_color(Srgb a, Srgb b, int per_channel) {
    return std::abs(a.r - b.r) <= per_channel && std::abs(a.g - b.g) <= per_channel &&
           std::abs(a.b - b.b) <= per_channel;
}

inline std::string describe(Srgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// A rectangle of the window read back in one XGetImage.
class Snapshot {
public:
    Snapshot(Display* display, Window window, int x, int y, int width, int height)
        : x_(x), y_(y), width_(width), height_(height) {
        const tsltest::Pixels read = tsltest::read_pixels(display, window, x, y, width, height);
        ok_ = read.ok();
        pixels_.reserve(read.values.size());
        for (unsigned long pixel : read.values) pixels_.push_back(pixel_rgb(pixel));
    }

    bool ok() const { return ok_; }
    int left() const { return x_; }
    int top() const { return y_; }
    int right() const { return x_ + width_; }
    int bottom() const { return y_ + height_; }

    // The colour at window coordinates.
    Srgb at(int wx, int wy) const {
        if (wx < x_ || wy < y_ || wx >= right() || wy >= bottom()) return Srgb{-1000, -1000, -1000};
        return pixels_[static_cast<size_t>(wy - y_) * width_ + (wx - x_)];
    }

    // Bounding box (window coordinates, inclusive) of the pixels inside the
    // rectangle [x1, x2) x [y1, y2) for which `ink` holds; empty when none.
    struct Box {
        bool empty = true;
        int left = 0, top = 0, right = 0, bottom = 0;
        int count = 0;
    };
    Box find(int x1, int y1, int x2, int y2, const std::function<bool(Srgb)>& ink) const {
        Box box;
        for (int wy = y1; wy < y2; ++wy)
            for (int wx = x1; wx < x2; ++wx) {
                if (!ink(at(wx, wy))) continue;
                if (box.empty) {
                    box = Box{false, wx, wy, wx, wy, 0};
                } else {
                    box.left = std::min(box.left, wx);
                    box.right = std::max(box.right, wx);
                    box.top = std::min(box.top, wy);
                    box.bottom = std::max(box.bottom, wy);
                }
                ++box.count;
            }
        return box;
    }

    // The pixels of a rectangle as text rows of '#' (ink) and '.', for comparing
    // two renderings of the same text.
    std::vector<std::string> mask(int x1, int y1, int x2, int y2, const std::function<bool(Srgb)>& ink) const {
        std::vector<std::string> rows;
        for (int wy = y1; wy < y2; ++wy) {
            std::string row;
            for (int wx = x1; wx < x2; ++wx) row += ink(at(wx, wy)) ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }

private:
    int x_, y_, width_, height_;
    bool ok_ = false;
    std::vector<Srgb> pixels_;
};

// Text ink: far from the colour behind it.
inline std::function<bool(Srgb)> ink_against(Srgb behind) {
    return [behind](Srgb c) { return color_distance(c, behind) > 150; };
}

inline std::function<bool(Srgb)> exactly(Srgb wanted, int per_channel = 2) {
    return [wanted, per_channel](Srgb c) { return near_color(c, wanted, per_channel); };
}

// The shared test window (tests/support/pixel_window.h) at the size the
// widget tests draw in, and on the native build given backing store so that
// another test's window on the same display cannot hide what is read back.
class TestWindow {
public:
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 640;

    static TestWindow& get() {
        static TestWindow window;
        return window;
    }

    Display* display = nullptr;
    int screen = 0;
    Window window = 0;
    GC gc = nullptr;

    // Clears the window to a colour and waits until the server has done it.
    void clear(Srgb color) { shared_.clear_background(pack(color)); }

    void sync() { shared_.sync(); }

    static unsigned long pack(Srgb c) {
        return (static_cast<unsigned long>(c.r & 255) << 16) | (static_cast<unsigned long>(c.g & 255) << 8) |
               static_cast<unsigned long>(c.b & 255);
    }

private:
    TestWindow() : shared_(tsltest::PixelWindow::shared()) {
        if (!shared_.open(kWidth, kHeight)) return;
        shared_.keep_covered_contents();
        display = shared_.display;
        screen = shared_.screen;
        window = shared_.window;
        gc = shared_.gc;
    }

    tsltest::PixelWindow& shared_;
};
