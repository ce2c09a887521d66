// Named styles: the colours, pixels, radius, line width and font a widget
// draws with, kept in a small per-window registry that widgets consult by
// name at every draw.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "tessel/draw/design.h"  // Srgb

// A resolved style. Copies are independent values; the font is shared and
// owned by the font cache, never by a style.
struct SStyle {
    unsigned long bg_pixel = 0;
    unsigned long bg_active_pixel = 0;
    unsigned long border_pixel = 0;
    unsigned long fg_pixel = 0;
    Srgb bg = {0, 0, 0};
    Srgb bg_active = {0, 0, 0};
    Srgb border = {0, 0, 0};
    Srgb fg = {0, 0, 0};
    // The four Srgb fields hold the colours the pixels came from; only such
    // styles are drawn as cards.
    bool has_rgb = false;
    int radius = 0;
    int line_width = 1;
    XFontStruct* font = nullptr;
    std::string name;
};

// The registry of one display and top-level window. Built as an aggregate:
// SStyle_Manager styles{{}, display, window, screen, DefaultGC(display, screen), 0};
// It owns its styles but neither the display, the window nor the GC.
struct SStyle_Manager {
    std::vector<SStyle> styles;
    Display* display = nullptr;
    Window window = 0;
    int screen = 0;
    GC gc = nullptr;
    int default_index = 0;

    // Registers a style; names need not be unique (lookups find the first).
    // When neither the font nor the fallbacks "fixed" and "helvetica" load, a
    // line naming what was tried goes to standard output and nothing is
    // registered.
    void add_style_ex(std::string name, Srgb bg, Srgb bg_active, Srgb border, Srgb fg, int radius,
                      int line_width, std::string font);

    // A copy of the first style of that name, else of the default style
    // (repairing a stale default_index to 0), else the empty style.
    SStyle resolve(const std::string& name);

    ~SStyle_Manager();
};

namespace xf {

// The line printed when no font could be loaded for a style, newline included.
std::string font_failure_line(const std::string& requested_font);

}  // namespace xf
