// What the drawing state keeps of a display once that display is closed:
// nothing. A process of its own, because closing a connection ends every
// window of it (on Windows the layer has one display for the whole process).
// GoogleTest first: the Xlib headers define None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>

#include "tessel/draw/caches.h"
#include "tessel/draw/design.h"
#include "tessel/draw/retained.h"
#include "tests/support/wait.h"

namespace {

// A mapped window of its own on the display, viewable or 0 after two seconds.
Window viewable_window(Display* display) {
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 120, 80, 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XMapWindow(display, window);
    const bool viewable = tsltest::wait_until([&] {
        XSync(display, False);
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }, std::chrono::seconds(2));
    return viewable ? window : 0;
}

template <typename Cache, typename KeyDisplay>
int entries_of(const Cache& cache, Display* display, KeyDisplay key_display) {
    int count = 0;
    for (const auto& entry : cache) count += key_display(entry.first) == display;
    return count;
}

}  // namespace

TEST(ClosedDisplay, LeavesNoFontColourWidthOrBackBuffer) {
    xf::no_cache() = xf::kCacheOn;
    xf::render_mode_state() = xf::kRenderRetained;
    Display* first = XOpenDisplay(nullptr);
    ASSERT_NE(first, nullptr) << "no X display";
    const int screen = DefaultScreen(first);
    XFontStruct* font = xf::load_font_cached(first, "fixed");
    ASSERT_NE(font, nullptr);
    xf::alloc_color_cached(first, screen, 10, 20, 30);
    EXPECT_GT(xf::text_width_cached(font, "width"), 0);
    const Window window = viewable_window(first);
    ASSERT_NE(window, 0ul);
    xf::retained_present(first, window, 0, 0, 1, 1);  // engages capturing
    xf::retained_capture(first, window);
    ASSERT_NE(xf::retained_scene().pixmap, 0ul);

    xf::forget_display(first);
    const auto font_display = [](const auto& key) { return key.first; };
    const auto colour_display = [](const auto& key) { return std::get<0>(key); };
    EXPECT_EQ(entries_of(xf::font_cache(), first, font_display), 0);
    EXPECT_EQ(entries_of(xf::color_cache(), first, colour_display), 0);
    EXPECT_TRUE(xf::text_width_cache().empty()) << "widths are keyed by font ids the next connection may reuse";
    EXPECT_EQ(xf::retained_scene().pixmap, 0ul);
    EXPECT_EQ(xf::retained_scene().display, nullptr);
    EXPECT_FALSE(xf::retained_present(first, window, 0, 0, 1, 1)) << "no copy is left to serve";
    XCloseDisplay(first);

    // A new connection, often at the address of the old one, gets fonts and
    // colours of its own: the first request is a miss, and the font works.
    Display* second = XOpenDisplay(nullptr);
    ASSERT_NE(second, nullptr);
    const int misses = xf::font_cache_misses();
    XFontStruct* again = xf::load_font_cached(second, "fixed");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(xf::font_cache_misses(), misses + 1) << (second == first ? "same address" : "new address");
    EXPECT_GT(XTextWidth(again, "width", 5), 0);
    const int colour_misses = xf::color_cache_misses();
    xf::alloc_color_cached(second, DefaultScreen(second), 10, 20, 30);
    EXPECT_EQ(xf::color_cache_misses(), colour_misses + 1);
    xf::forget_display(second);
    XCloseDisplay(second);
}
