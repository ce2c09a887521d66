// tslx.h - the functions behind Xlib's display macros, in both builds.
//
// Code above the display layer calls these where it would otherwise use a
// display macro, so the same source works on the Windows layer (where the
// macros themselves expand to these calls) and on the system's libX11 (where
// x11/native implements them over the real macros).
#pragma once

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
