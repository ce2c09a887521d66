/* The layer functions behind Xlib's display macros (DefaultScreen,
 * RootWindow, ...). Code above the layer calls these by name, so it reads the
 * same in both builds: on Windows they are the layer's own, on Linux thin
 * wrappers over the real macros. Include after <X11/Xlib.h>. */
#ifndef TSLX_TSLX_H
#define TSLX_TSLX_H

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

int TSLXDefaultScreen(Display* display);
Window TSLXRootWindow(Display* display, int screen);
unsigned long TSLXBlackPixel(Display* display, int screen);
unsigned long TSLXWhitePixel(Display* display, int screen);
int TSLXDefaultDepth(Display* display, int screen);
Visual* TSLXDefaultVisual(Display* display, int screen);
GC TSLXDefaultGC(Display* display, int screen);
Colormap TSLXDefaultColormap(Display* display, int screen);
int TSLXDisplayWidth(Display* display, int screen);
int TSLXDisplayHeight(Display* display, int screen);

/* The whole window's pixels, also where it lies off the screen. Call
 * TSLXKeepWindowContents before the window is mapped (1 when the window's
 * contents are kept whole: always on Windows, where every window draws into
 * a back buffer; on Linux when the X server has the Composite extension).
 * TSLXGetWindowImage returns a width x height ZPixmap image of the window
 * from (0, 0), or null; free it with XDestroyImage. */
int TSLXKeepWindowContents(Display* display, Window window);
XImage* TSLXGetWindowImage(Display* display, Window window, int width, int height);

#ifdef __cplusplus
}
#endif

#endif /* TSLX_TSLX_H */
