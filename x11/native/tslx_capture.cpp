// The window capture of the native build. X keeps no contents for the part
// of a window that lies off the screen, and XGetImage of a window that is not
// wholly on the screen fails (BadMatch). A window that asks for it before it
// is mapped is therefore redirected with the Composite extension (automatic
// redirection: the server still shows it as before), so the server keeps
// the whole window in a pixmap of its own, and the capture reads that pixmap.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include "tslx.h"

extern "C" {

int TSLXKeepWindowContents(Display* display, Window window) {
    if (!display || !window) return 0;
    int event_base = 0, error_base = 0, major = 0, minor = 2;
    if (!XCompositeQueryExtension(display, &event_base, &error_base)) return 0;
    // Naming the window pixmap needs version 0.2.
    if (!XCompositeQueryVersion(display, &major, &minor) || (major == 0 && minor < 2)) return 0;
    XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
    XSync(display, False);
    return 1;
}

XImage* TSLXGetWindowImage(Display* display, Window window, int width, int height) {
    if (!display || !window || width <= 0 || height <= 0) return nullptr;
    XWindowAttributes attributes;
    int event_base = 0, error_base = 0;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        XCompositeQueryExtension(display, &event_base, &error_base)) {
        // The window's pixmap holds the border too. For a window that is not
        // redirected the request fails (the error handler of
        // tslx_macros.cpp ignores it) and the read below returns null.
        const Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
        XImage* image = nullptr;
        if (pixmap) {
            const int border = attributes.border_width;
            image = XGetImage(display, pixmap, border, border, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
            XFreePixmap(display, pixmap);
        }
        if (image) return image;
    }
    return XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                     AllPlanes, ZPixmap);
}

}  // extern "C"
