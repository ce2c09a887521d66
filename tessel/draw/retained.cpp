#include "tessel/draw/retained.h"

#include <algorithm>
#include <cstring>

#include "tessel/draw/design.h"

namespace xf {

RetainedScene& retained_scene() {
    static RetainedScene scene;
    return scene;
}

bool retained_present(Display* display, Window window, int x, int y, int width, int height) {
    RetainedScene& scene = retained_scene();
    // Engaging comes first: the first exposure cannot be served, but it makes
    // the redraw that answers it fill the buffer.
    scene.engaged = true;
    int mode = render_mode_state();
    if (mode == kRenderImmediate) return false;
    if (!scene.valid || scene.pixmap == 0 || window != scene.window || display != scene.display) return false;

    XWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
    if (attributes.width != scene.width || attributes.height != scene.height) {
        scene.valid = false;
        return false;
    }

    GC gc = DefaultGC(display, DefaultScreen(display));
    if (mode == kRenderDirty && width > 0 && height > 0) {
        int left = std::max(x, 0);
        int top = std::max(y, 0);
        int right = std::min(x + width, scene.width);
        int bottom = std::min(y + height, scene.height);
        if (left < right && top < bottom) {
            XCopyArea(display, scene.pixmap, window, gc, left, top, static_cast<unsigned>(right - left),
                      static_cast<unsigned>(bottom - top), left, top);
        }
    } else {
        XCopyArea(display, scene.pixmap, window, gc, 0, 0, static_cast<unsigned>(scene.width),
                  static_cast<unsigned>(scene.height), 0, 0);
    }
    XFlush(display);
    return true;
}

void retained_capture(Display* display, Window window) {
    RetainedScene& scene = retained_scene();
    if (render_mode_state() == kRenderImmediate || !scene.engaged) return;

    XWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    if (XGetWindowAttributes(display, window, &attributes) == 0) return;
    if (attributes.map_state != IsViewable) return;

    if (display != scene.display) retained_forget(scene.display);  // another connection's pixmap
    if (window != scene.window) {
        scene.valid = false;
        scene.window = window;
    }
    scene.display = display;
    if (scene.pixmap == 0 || scene.width != attributes.width || scene.height != attributes.height) {
        if (scene.pixmap != 0) XFreePixmap(display, scene.pixmap);
        scene.pixmap = 0;
        scene.valid = false;
        if (attributes.width <= 0 || attributes.height <= 0) return;
        scene.pixmap = XCreatePixmap(display, window, static_cast<unsigned>(attributes.width),
                                     static_cast<unsigned>(attributes.height),
                                     static_cast<unsigned>(attributes.depth));
        scene.width = attributes.width;
        scene.height = attributes.height;
        // Without a pixmap there is nothing to copy into; exposures redraw.
        if (scene.pixmap == 0) return;
    }
    // Only what the program drew may be kept, and a covered part of the
    // window holds nothing of it.
    if (scene.obscured) {
        scene.valid = false;
        return;
    }
    scene.capture_request = XNextRequest(display);
    scene.valid = XCopyArea(display, window, scene.pixmap, DefaultGC(display, DefaultScreen(display)), 0, 0,
                            static_cast<unsigned>(scene.width), static_cast<unsigned>(scene.height), 0, 0) != 0;
}

void retained_visibility(const XVisibilityEvent& event) {
    RetainedScene& scene = retained_scene();
    if (scene.window != 0 && event.window != scene.window) return;
    scene.obscured = event.state != VisibilityUnobscured;
    // An event carries the number of the last request the server had carried
    // out when it changed the visibility. A cover that came before the last
    // copy was carried out is in that copy, though it came to us only now.
    if (scene.obscured && event.serial < scene.capture_request) scene.valid = false;
}

void retained_forget(Display* display) {
    RetainedScene& scene = retained_scene();
    if (display == nullptr || scene.display != display) return;
    if (scene.pixmap != 0) XFreePixmap(display, scene.pixmap);
    const bool engaged = scene.engaged;
    scene = RetainedScene();
    scene.engaged = engaged;
}

}  // namespace xf
