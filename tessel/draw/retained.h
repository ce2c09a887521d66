// The retained back buffer: an off-screen copy of the window, refreshed after
// every full redraw, from which exposures are repaired in the dirty and
// retained render modes instead of redrawing every widget.
#pragma once

#include <X11/Xlib.h>

namespace xf {

struct RetainedScene {
    Pixmap pixmap = 0;     // 0 until first created
    int width = 0;
    int height = 0;
    bool valid = false;    // holds a complete, current frame
    bool engaged = false;  // retained presentation was asked for at least once
    Window window = 0;     // the window the pixmap copies
    Display* display = nullptr;  // the display of that window and the pixmap
};

RetainedScene& retained_scene();

// Repaints the exposed area from the back buffer. True means it is repainted
// (also when a dirty-mode rectangle misses the buffer entirely) and no redraw
// is needed; false means the caller must redraw. Always engages capturing.
bool retained_present(Display* display, Window window, int x, int y, int width, int height);

// Copies the freshly drawn, flushed window into the back buffer; the last
// step of a full redraw. Does nothing in the immediate mode or before the
// first retained_present.
void retained_capture(Display* display, Window window);

// Frees the back buffer when it belongs to this display, which is about to be
// closed; the next capture starts a new one. Engaging is kept.
void retained_forget(Display* display);

}  // namespace xf
