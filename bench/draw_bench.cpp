// draw_bench: prints how long the card renderer and the caches take, so that
// changes to them can be compared. Needs an X display.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tessel/draw/caches.h"
#include "tessel/draw/card.h"
#include "tessel/draw/design.h"

namespace {

// Times a callable over a fixed number of calls and prints the mean in microseconds for three
// things in turn: rendering a card's pixels in memory, drawing a card that was already drawn once,
// and measuring a text with and without the width cache. The drawing needs the mapped window made
// first, and both cached measurements rely on one untimed call beforehand.
template <typename F>
double microseconds_per_call(int calls, F f) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f(i);
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 960, 384, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    XMapWindow(display, window);
    // Waits until the server has handled the creation and mapping, so that work is not counted in
    // the timings.
    XSync(display, False);
    GC gc = DefaultGC(display, screen);

    xf::CardSpec spec;
    spec.width = 100;
    spec.height = 30;
    spec.radius = 8;
    spec.border_width = 1;
    spec.shadow_dy = 6;
    spec.shadow_blur = 16;
    spec.shadow_alpha = 0.45;
    spec.top = {40, 50, 60};
    spec.bottom = {30, 40, 50};
    spec.border = {90, 90, 90};
    int w = 0, h = 0;
    double render = microseconds_per_call(200, [&](int) { xf::render_card_rgba(spec, w, h); });
    std::printf("render_card_rgba 100x30 (148x78 image): %.1f us\n", render);
    spec.width = 400;
    spec.height = 200;
    double render_big = microseconds_per_call(50, [&](int) { xf::render_card_rgba(spec, w, h); });
    std::printf("render_card_rgba 400x200 (448x248 image): %.1f us\n", render_big);

    const Srgb top = {40, 50, 60}, bottom = {30, 40, 50}, border = {90, 90, 90};
    // Draws this size and these colours once untimed, so the loop below does not pay for the first
    // rendering.
    xf::draw_card(display, window, gc, 10, 10, 110, 40, 8, top, bottom, border, 1.0, nullptr);
    // Only the position changes, over 50 places: i = 73 gives x from 33 to 133, still 100 wide.
    double hit = microseconds_per_call(500, [&](int i) {
        xf::draw_card(display, window, gc, 10 + i % 50, 10, 110 + i % 50, 40, 8, top, bottom, border, 1.0, nullptr);
    });
    XSync(display, False);
    std::printf("draw_card 100x30 from the cache (read back, blend, put): %.1f us\n", hit);

    XFontStruct* font = xf::load_font_cached(display, "fixed");
    if (font != nullptr) {
        const std::string text = "/home/someone/projects/heapscout";
        double direct = microseconds_per_call(2000, [&](int) { XTextWidth(font, text.data(), static_cast<int>(text.size())); });
        // Stores the width first, so the timed calls find it there.
        xf::text_width_cached(font, text);
        double cached = microseconds_per_call(2000, [&](int) { xf::text_width_cached(font, text); });
        std::printf("XTextWidth %zu bytes: %.3f us, text_width_cached hit: %.3f us\n", text.size(), direct, cached);
    }
    XCloseDisplay(display);
    return 0;
}
