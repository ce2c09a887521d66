// The TSLX display accessors over the system libX11's own macros.
#include "tslx.h"

extern "C" {

// The macro reads through the pointer, so display must not be null here, unlike in
// tslx_macros.cpp. That file defines the same names, so one program cannot link both.
int TSLXDefaultScreen(Display* display) { return DefaultScreen(display); }
// The screen number indexes the display's screens unchecked: 0 to ScreenCount - 1.
Window TSLXRootWindow(Display* display, int screen) { return RootWindow(display, screen); }
unsigned long TSLXBlackPixel(Display* display, int screen) { return BlackPixel(display, screen); }
unsigned long TSLXWhitePixel(Display* display, int screen) { return WhitePixel(display, screen); }
int TSLXDefaultDepth(Display* display, int screen) { return DefaultDepth(display, screen); }
Visual* TSLXDefaultVisual(Display* display, int screen) { return DefaultVisual(display, screen); }
GC TSLXDefaultGC(Display* display, int screen) { return DefaultGC(display, screen); }
Colormap TSLXDefaultColormap(Display* display, int screen) {
  return DefaultColormap(display, screen);
}
// Pixels, taken from the client's Display record without a request to the server.
int TSLXDisplayWidth(Display* display, int screen) { return DisplayWidth(display, screen); }
int TSLXDisplayHeight(Display* display, int screen) { return DisplayHeight(display, screen); }

}  // extern "C"
