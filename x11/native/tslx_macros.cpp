// The display macros of the system's Xlib, as the functions the code above
// the layer calls. A null display gives the neutral answer instead of a
// crash, as the Windows layer does.
#include <X11/Xlib.h>

#include "tslx.h"

extern "C" {

int TSLXDefaultScreen(Display* display) { return display ? DefaultScreen(display) : 0; }
Window TSLXRootWindow(Display* display, int screen) { return display ? RootWindow(display, screen) : 0; }
unsigned long TSLXBlackPixel(Display* display, int screen) { return display ? BlackPixel(display, screen) : 0; }
unsigned long TSLXWhitePixel(Display* display, int screen) {
    return display ? WhitePixel(display, screen) : 0xFFFFFFUL;
}
int TSLXDefaultDepth(Display* display, int screen) { return display ? DefaultDepth(display, screen) : 0; }
Visual* TSLXDefaultVisual(Display* display, int screen) {
    return display ? DefaultVisual(display, screen) : nullptr;
}
GC TSLXDefaultGC(Display* display, int screen) { return display ? DefaultGC(display, screen) : nullptr; }
Colormap TSLXDefaultColormap(Display* display, int screen) {
    return display ? DefaultColormap(display, screen) : 0;
}
int TSLXDisplayWidth(Display* display, int screen) { return display ? DisplayWidth(display, screen) : 0; }
int TSLXDisplayHeight(Display* display, int screen) { return display ? DisplayHeight(display, screen) : 0; }

}  // extern "C"

// The Windows layer raises no X errors: a request it cannot serve simply
// returns 0 or null. The system libX11 instead sends errors asynchronously,
// and its default handler prints and ends the process, so a read-back of a
// window that is unmapped or partly off the screen (BadMatch from XGetImage)
// would kill the tool on Linux alone. This handler, installed before main,
// gives the native build the same contract: the failing call returns its
// null result and the program carries on.
// The build asks the linker for this symbol, so the installer below is part
// of every program that links the layer, whether or not it calls a TSLX
// function.
extern "C" const int tslx_native_error_handler = 1;

namespace {

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

struct InstallHandler {
    InstallHandler() { XSetErrorHandler(ignore_x_error); }
} install_handler;

}  // namespace
