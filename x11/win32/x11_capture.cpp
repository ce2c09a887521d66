// x11_capture.cpp - the window capture of the layer's TSLX interface. Every
// window draws into its back buffer, which always holds the whole window, on
// the screen or not, so the capture is a plain XGetImage of it.
#include "x11_internal.h"

#include "tslx.h"

extern "C" {

int TSLXKeepWindowContents(Display*, Window) { return 1; }

XImage* TSLXGetWindowImage(Display* display, Window window, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  return XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
}

}  // extern "C"
