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

#ifdef __cplusplus
}
#endif

#endif /* TSLX_TSLX_H */
