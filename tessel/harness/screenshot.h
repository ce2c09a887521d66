// The window screenshot: the window's pixels read back through the display
// layer and saved with the PNG writer.
#pragma once

#include <X11/Xlib.h>

#include <string>

// Asks the display layer to keep the whole window's contents, also where it
// lies off the screen; call before the window is mapped. False when the
// layer cannot (no Composite extension on the X server): the screenshot of a
// window partly off the screen then fails.
bool tsl_screenshot_prepare(Display* display, Window window);

// Reads the window's pixels back and saves them as a PNG. width and height
// are used only when the window's attributes cannot be read. The caller
// holds the display lock.
bool tsl_screenshot_window(Display* display, Window window, int width, int height, const std::string& path,
                           std::string& error);
