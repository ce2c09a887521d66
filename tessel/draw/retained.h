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
    // Whether the window is known to be partly or wholly covered (from its
    // VisibilityNotify events), and the request number of the last copy, to
    // tell changes before it from changes after.
    bool obscured = false;
    unsigned long capture_request = 0;
    Display* display = nullptr;  // the display of that window and the pixmap
};

RetainedScene& retained_scene();

// Repaints the exposed area from the back buffer. True means it is repainted
// (also when a dirty-mode rectangle misses the buffer entirely) and no redraw
// is needed; false means the caller must redraw. Always engages capturing.
bool retained_present(Display* display, Window window, int x, int y, int width, int height);

// Copies the freshly drawn, flushed window into the back buffer; the last
// step of a full redraw. Does nothing in the immediate mode or before the
// first retained_present. The buffer is valid only when the copy succeeded
// and the window was fully visible: X keeps nothing of a covered part, so a
// copy of it would hold another window's pixels or those of an older frame.
void retained_capture(Display* display, Window window);

// Follows the window's visibility, from the VisibilityNotify events of the
// event loop. A change that the server made before it carried out the last
// copy makes the buffer invalid. Without these events (the Windows display
// layer produces none, and keeps every pixel drawn) the window counts as
// fully visible.
void retained_visibility(const XVisibilityEvent& event);
// Frees the back buffer when it belongs to this display, which is about to be
// closed; the next capture starts a new one. Engaging is kept.
void retained_forget(Display* display);

}  // namespace xf
