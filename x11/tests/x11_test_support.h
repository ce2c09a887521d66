// Small helpers shared by the display-layer tests: a window of known size
// and background, and pixel reads through XGetImage.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <vector>

namespace x11test {

constexpr unsigned long kBackground = 0xFFFFFF;

// Test windows open near the top-left corner, inside any screen size.
constexpr int kWindowX = 10;
constexpr int kWindowY = 10;

inline Window make_window(Display* display, int width, int height,
                          unsigned long background = kBackground) {
  return XCreateSimpleWindow(display, DefaultRootWindow(display), kWindowX, kWindowY,
                             unsigned(width),
                             unsigned(height), 1, BlackPixel(display, 0), background);
}

// The pixels of a drawable rectangle, row by row.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned long> values;
  unsigned long at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
  int count(unsigned long pixel) const {
    int n = 0;
    for (unsigned long value : values) n += value == pixel;
    return n;
  }
  int count_if(const std::function<bool(int, int, unsigned long)>& test) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += test(x, y, at(x, y));
    return n;
  }
};

inline Pixels read_pixels(Display* display, Drawable drawable, int x, int y, int width,
                          int height) {
  Pixels result;
  XImage* image = XGetImage(display, drawable, x, y, unsigned(width), unsigned(height), AllPlanes,
                            ZPixmap);
  if (!image) return result;
  result.width = width;
  result.height = height;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      result.values.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
  XDestroyImage(image);
  return result;
}

inline unsigned long pixel_at(Display* display, Drawable drawable, int x, int y) {
  Pixels one = read_pixels(display, drawable, x, y, 1, 1);
  return one.values.empty() ? 0xDEADBEEF : one.values[0];
}

}  // namespace x11test
