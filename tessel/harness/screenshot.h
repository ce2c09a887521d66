// The window screenshot: the window's pixels read back through the display
// layer and saved with the PNG writer.
#pragma once

#include <X11/Xlib.h>

#include <string>

// Reads the window's pixels back and saves them as a PNG. width and height
// are used only when the window's attributes cannot be read. The caller
// holds the display lock.
bool tsl_screenshot_window(Display* display, Window window, int width, int height, const std::string& path,
                           std::string& error);
