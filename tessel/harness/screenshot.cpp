// Window screenshot: reads the whole window back through the display layer
// (TSLXGetWindowImage, also the part off the screen) and hands the pixels to
// the PNG writer.
#include "tessel/harness/screenshot.h"

#include <X11/Xutil.h>

#include <chrono>
#include <thread>

#include "tessel/harness/png_writer.h"
#include "tslx.h"

namespace {

// Converts a ZPixmap image to RGB bytes; returns whether any pixel is not black.
bool image_to_rgb(XImage* image, int width, int height, std::vector<std::uint8_t>& rgb) {
    bool lit = false;
    rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const std::uint8_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
            rgb[at++] = red;
            rgb[at++] = green;
            rgb[at++] = blue;
            lit = lit || red || green || blue;
        }
    }
    return lit;
}

}  // namespace

bool tsl_screenshot_prepare(Display* display, Window window) {
    return TSLXKeepWindowContents(display, window) != 0;
}

bool tsl_screenshot_window(Display* display, Window window, int width, int height, const std::string& path,
                           std::string& error) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes)) {
        width = attributes.width;
        height = attributes.height;
    }
    // A window that has only just been mapped may still be black; it counts as
    // ready once any pixel has been drawn.
    std::vector<std::uint8_t> rgb;
    bool lit = false;
    for (int attempt = 0; attempt < 3 && !lit; ++attempt) {
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XImage* image = nullptr;
        if (width > 0 && height > 0)
            image = TSLXGetWindowImage(display, window, width, height);
        if (!image) {
            if (width > 0 && height > 0) {
                error = "XGetImage failed";
                return false;
            }
            continue;  // nothing to read: an empty capture, which is all black
        }
        lit = image_to_rgb(image, width, height, rgb);
        XDestroyImage(image);
    }
    if (!lit) {
        error = "screenshot is solid black after retries";
        return false;
    }
    return tsl_write_png_rgb(path, width, height, rgb, error);
}
